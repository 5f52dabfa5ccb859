#pragma once
#include "Own.h"
#include "Shared.h"
#include "Widget.h"
#include "controls/Widget.h"
#include "Store.h"
#include <vector>
