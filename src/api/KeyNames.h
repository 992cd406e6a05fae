#pragma once

#include "GostKey.h"
#include "KeyAlgorithm.h"

#include <string>

// The page's names of key algorithms ("gost2001", "gost2012-256", "gost2012-512") and of their
// parameter sets, which are OpenSSL's: for 256-bit keys "A", "B", "C", "XA", "XB" (CryptoPro)
// and, for 2012 keys, "TCA" to "TCD" (TC26); for 512-bit keys "A", "B", "C" (TC26).

// The algorithm and parameter set a page names; an empty set names the algorithm's first ("A"),
// a dotted identifier one of the algorithm's sets. -25 for anything else.
KeyKind keyKindNamed(const std::string& algorithm, const std::string& parameterSet);

// The page's name of a key algorithm of the DER layer.
const char* algorithmName(der::KeyAlgorithm algorithm);
der::KeyAlgorithm derAlgorithmOf(KeyAlgorithm algorithm);
// The page's name of the algorithm whose dotted identifier this is, or empty.
std::string algorithmNameOf(const std::string& dottedAlgorithm);
// The page's name of a parameter set of the algorithm (by its dotted identifiers), or empty.
std::string parameterSetName(const std::string& dottedAlgorithm, const std::string& dottedSet);
