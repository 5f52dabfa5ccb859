#pragma once
#include "Widget.h"
#include "Store.h"
