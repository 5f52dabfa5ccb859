#pragma once
#include "Own.h"
