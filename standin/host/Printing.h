#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "standin/Host.h"

namespace standin_host {

// A value as scripts write it: "text" quoted with \" and \\ escaped, numbers
// in their shortest round-tripping form, true/false, `empty`, [a, b] arrays.
std::string FormatValue(const XSI::CValue& value);
// "string", "double", "int", "bool", "empty", "ref", "refs", "array", "pointer".
std::string KindOf(const XSI::CValue& value);
// "0x80070057 InvalidArgument"
std::string FormatStatus(const XSI::CStatus& status);

// The list of named choices that shows parameter `name` on a page; null
// when the page shows it otherwise or not at all.
const standin::LayoutNode* FindChoiceList(const standin::LayoutNode& page, const std::string& name);

// One line per parameter, in declaration order: NAME = VALUE (KIND), with
// ", built-in" after the kind of the host's own parameters. A value that the
// page shows as a named choice has its label after it: NAME = 2 (memory) (int).
void PrintParameters(std::ostream& out, const std::vector<standin::ParameterInfo>& params,
                     const standin::LayoutNode& page);
// The page as an indented tree, two spaces per level.
void PrintLayout(std::ostream& out, const standin::LayoutNode& page);

}  // namespace standin_host
