#pragma once

// The one door from plug-in code to the host's SDK. Every plug-in source
// reaches the host through this header, so building against another SDK
// changes this file and the build, and nothing else.
#include <xsi/sdk.h>
