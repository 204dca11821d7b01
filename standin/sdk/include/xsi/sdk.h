#pragma once

// The whole SDK: plug-ins include this one header.

#include "xsi/Application.h"
#include "xsi/CRef.h"
#include "xsi/CStatus.h"
#include "xsi/CString.h"
#include "xsi/CTime.h"
#include "xsi/CValue.h"
#include "xsi/Command.h"
#include "xsi/Context.h"
#include "xsi/Export.h"
#include "xsi/Layout.h"
#include "xsi/Math.h"
#include "xsi/Menu.h"
#include "xsi/Operator.h"
#include "xsi/Parameter.h"
#include "xsi/Registrar.h"
#include "xsi/Scene.h"
