#pragma once
// The standard error box on Win32, shown by RunEventHandler
// (manager/EventHandler.h) for a failure that escapes an event handler.

#include "manager/ErrorBoxText.h"
#include "manager/EventHandler.h"
