// The whole public interface of the PLUME lexer and parser library.
#pragma once

#include "PlumeLexer.h"
#include "PlumeLib.h"
#include "PlumeParser.h"
