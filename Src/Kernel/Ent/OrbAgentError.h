// The exceptions of the agent language.
//
// XOrbAgentError is the base of both. XOrbAgentParseError is what the lexer's
// block-comment intercept throws for a comment that never ends; the one parse
// entry (COrbAgentScript::StaticParse) catches it and reports a syntax error, so it
// never leaves the agent code. XOrbAgentCompileError is thrown by every check of
// the compiler and caught at the compiler's entries.
#pragma once

#include "Core/Exception.h"

namespace TRV {

TRV_DECLARE_EXCEPTION(XOrbAgentError, XException)
TRV_DECLARE_EXCEPTION(XOrbAgentParseError, XOrbAgentError)
TRV_DECLARE_EXCEPTION(XOrbAgentCompileError, XOrbAgentError)

}  // namespace TRV
