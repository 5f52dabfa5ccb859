#pragma once
#include "Store.h"
#include "Widget.h"
