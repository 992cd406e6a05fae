/*
 * Turns each error code into its enumerator's name as text, for logs and messages, with one case
 * per enumerator and a fallback for any value outside them.
 */
#include "Error.h"

namespace der {

// The returned pointer is to a string literal, so it stays valid for the whole program and must
// not be freed; each name is spelled exactly as its enumerator.
const char* errorName(Error error) {
    // Every enumerator has its own case and none falls through, so each code maps to exactly one
    // name and no two codes share one.
    switch (error) {
    case Error::None:
        return "None";
    case Error::Truncated:
        return "Truncated";
    case Error::IndefiniteLength:
        return "IndefiniteLength";
    case Error::NonMinimalLength:
        return "NonMinimalLength";
    case Error::LengthTooLarge:
        return "LengthTooLarge";
    case Error::BadTag:
        return "BadTag";
    case Error::UnexpectedTag:
        return "UnexpectedTag";
    case Error::TrailingBytes:
        return "TrailingBytes";
    case Error::UnsortedSet:
        return "UnsortedSet";
    case Error::BadInteger:
        return "BadInteger";
    case Error::IntegerTooLarge:
        return "IntegerTooLarge";
    case Error::BadBoolean:
        return "BadBoolean";
    case Error::BadNull:
        return "BadNull";
    case Error::BadOid:
        return "BadOid";
    case Error::BadOidText:
        return "BadOidText";
    case Error::BadBitString:
        return "BadBitString";
    case Error::BadTime:
        return "BadTime";
    case Error::BadString:
        return "BadString";
    case Error::BadCertificate:
        return "BadCertificate";
    case Error::BadExtension:
        return "BadExtension";
    case Error::DuplicateExtension:
        return "DuplicateExtension";
    case Error::BadPublicKey:
        return "BadPublicKey";
    case Error::UnknownParameterSet:
        return "UnknownParameterSet";
    case Error::UnknownAttribute:
        return "UnknownAttribute";
    case Error::ValueTooLong:
        return "ValueTooLong";
    case Error::ValueTooShort:
        return "ValueTooShort";
    case Error::BadValue:
        return "BadValue";
    case Error::BadNameText:
        return "BadNameText";
    case Error::SigningFailed:
        return "SigningFailed";
    case Error::Unfinished:
        return "Unfinished";
    case Error::NotSignedData:
        return "NotSignedData";
    case Error::BadSignedData:
        return "BadSignedData";
    case Error::BadAttributes:
        return "BadAttributes";
    case Error::UnknownAlgorithm:
        return "UnknownAlgorithm";
    case Error::BadDigestSize:
        return "BadDigestSize";
    case Error::MissingContent:
        return "MissingContent";
    case Error::DigestNotAttachable:
        return "DigestNotAttachable";
    case Error::ContentMismatch:
        return "ContentMismatch";
    case Error::SignerNotFound:
        return "SignerNotFound";
    }
    // Reached only for a value that is none of the listed enumerators, such as an integer cast
    // into Error, which then reads as "Unknown" rather than leaving the function without a return.
    return "Unknown";
}

} // namespace der
