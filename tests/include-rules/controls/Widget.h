#pragma once
#include "Shared.h"
#include "PluginProcessor.h"
#include "Editor.h"
