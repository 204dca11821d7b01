#include "Printing.h"

#include <cstdio>

namespace standin_host {

std::string FormatValue(const XSI::CValue& value) {
  switch (value.GetType()) {
    case XSI::CValue::siEmpty:
      return "empty";
    case XSI::CValue::siString: {
      std::string text = "\"";
      // Only quotes and backslashes are escaped, so a line break inside the text is printed as it
      // is.
      for (char c : XSI::ToUtf8(*value.GetString())) {
        if (c == '"' || c == '\\') text += '\\';
        text += c;
      }
      return text + "\"";
    }
    case XSI::CValue::siArray: {
      const XSI::CValueArray& items = *value.GetArray();
      std::string text = "[";
      for (int i = 0; i < items.GetCount(); ++i) {
        if (i > 0) text += ", ";
        // Nested arrays recurse, and strings inside them are quoted: [1, ["a", true]].
        text += FormatValue(items[i]);
      }
      return text + "]";
    }
    case XSI::CValue::siRef:
      return static_cast<XSI::CRef>(value).IsValid() ? "<ref>" : "<invalid ref>";
    case XSI::CValue::siRefArray:
      return "<" + std::to_string(static_cast<XSI::CRefArray>(value).GetCount()) + " refs>";
    case XSI::CValue::siPtr:
      return static_cast<void*>(value) ? "<pointer>" : "<null pointer>";
    default:
      return XSI::ToUtf8(value.GetAsText());
  }
}

std::string KindOf(const XSI::CValue& value) {
  switch (value.GetType()) {
    case XSI::CValue::siEmpty:
      return "empty";
    case XSI::CValue::siString:
      return "string";
    case XSI::CValue::siDouble:
      return "double";
    case XSI::CValue::siInt4:
      return "int";
    case XSI::CValue::siBool:
      return "bool";
    case XSI::CValue::siPtr:
      return "pointer";
    case XSI::CValue::siRef:
      return "ref";
    case XSI::CValue::siRefArray:
      return "refs";
    default:
      // siArray lands here, and so would a type that has no case above.
      return "array";
  }
}

std::string FormatStatus(const XSI::CStatus& status) {
  char code[16];
  // Eight digits and the "0x" take 10 characters and the terminator, which fit in the 16.
  std::snprintf(code, sizeof code, "0x%08X", status.GetCode());
  std::string text = code;
  switch (status.GetCode()) {
    case XSI::CStatus::OK:
      return text + " OK";
    case XSI::CStatus::Fail:
      return text + " Fail";
    case XSI::CStatus::InvalidArgument:
      return text + " InvalidArgument";
    case XSI::CStatus::AccessDenied:
      return text + " AccessDenied";
    case XSI::CStatus::NotImpl:
      return text + " NotImpl";
    case XSI::CStatus::Unexpected:
      return text + " Unexpected";
    default:
      // A code without a name is printed alone, with no space after it; the status check in
      // scripts relies on that form.
      return text;
  }
}

const standin::LayoutNode* FindChoiceList(const standin::LayoutNode& page,
                                          const std::string& name) {
  if (page.kind == standin::LayoutNode::Kind::Enum && page.name == name) return &page;
  for (const standin::LayoutNode& child : page.children) {
    if (const standin::LayoutNode* found = FindChoiceList(child, name)) return found;
  }
  return nullptr;
}

void PrintParameters(std::ostream& out, const std::vector<standin::ParameterInfo>& params,
                     const standin::LayoutNode& page) {
  for (const standin::ParameterInfo& p : params) {
    const std::string value = FormatValue(p.value);
    std::string label;
    if (const standin::LayoutNode* list = FindChoiceList(page, p.name)) {
      // As the page pairs them: label, value, label, value...
      for (int i = 0; i + 1 < list->choices.GetCount() && label.empty(); i += 2) {
        if (FormatValue(list->choices[i + 1]) == value) {
          label = " (" + XSI::ToUtf8(list->choices[i].GetAsText()) + ")";
        }
      }
    }
    out << p.name << " = " << value << label << " (" << standin::DataTypeName(p.dataType)
        << (p.builtIn ? ", built-in" : "") << ")\n";
  }
}

namespace {

// Going through FormatValue gives names and labels the same quoting and escaping as string values.
std::string Quoted(const std::string& text) {
  return FormatValue(XSI::CValue(text.c_str()));
}

// Prints the node's own line, then its attributes, its choices and last its children, all one
// level deeper than the node.
void PrintNode(std::ostream& out, const standin::LayoutNode& node, int depth) {
  using Kind = standin::LayoutNode::Kind;
  const std::string indent(static_cast<size_t>(depth) * 2, ' ');
  switch (node.kind) {
    case Kind::Page:
      break;
    case Kind::Group:
      out << indent << "group " << Quoted(node.name)
          << " border=" << (node.border ? "true" : "false") << " width=" << node.width << "\n";
      break;
    case Kind::Row:
      out << indent << "row\n";
      break;
    case Kind::Item:
    case Kind::Enum:
      out << indent << (node.kind == Kind::Item ? "item " : "enum ") << node.name;
      if (!node.label.empty()) out << " label=" << Quoted(node.label);
      if (!node.controlType.empty()) out << " control=" << Quoted(node.controlType);
      out << "\n";
      break;
  }
  // A page prints no line of its own, so it uses up no level: what it holds starts at the page's
  // depth.
  const int inner = node.kind == Kind::Page ? depth : depth + 1;
  const std::string innerIndent(static_cast<size_t>(inner) * 2, ' ');
  for (const auto& attribute : node.attributes) {
    out << innerIndent << "@" << attribute.first << " = " << FormatValue(attribute.second) << " ("
        << KindOf(attribute.second) << ")\n";
  }
  const XSI::CValueArray& choices = node.choices;
  // Choices are a flat list of label, value, label, value. With an odd count the last label has no
  // value and is shown as "missing" instead of reading past the end.
  for (int i = 0; i < choices.GetCount(); i += 2) {
    out << innerIndent << "choice " << FormatValue(choices[i]) << " = ";
    if (i + 1 < choices.GetCount()) {
      out << FormatValue(choices[i + 1]) << " (" << KindOf(choices[i + 1]) << ")\n";
    } else {
      out << "missing\n";
    }
  }
  for (const auto& child : node.children) PrintNode(out, child, inner);
}

}  // namespace

void PrintLayout(std::ostream& out, const standin::LayoutNode& page) {
  PrintNode(out, page, 0);
}

}  // namespace standin_host
