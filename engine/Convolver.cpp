#include "Convolver.h"

namespace qv
{
// Out of line, so the engine's heavy templates are built once, here.
Convolver::Convolver() = default;
Convolver::~Convolver() = default;
} // namespace qv
