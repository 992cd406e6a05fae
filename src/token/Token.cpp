/*
 * Runs one PKCS#11 session per object. The module lock is taken before the session opens and
 * released when close ends it. While the session is open, methods find the plug-in's objects by
 * class, label and CKA_ID, then read their attributes or sign with them. close is idempotent
 * through closed, and the destructor falls back to it.
 */
#include "Token.h"

#include "Exception.h"
#include "ObjectSearch.h"
#include "Pkcs11.h"
#include "Pkcs11Call.h"

// The lock is a member initialised before the body runs, so C_OpenSession runs under it. If that
// call throws, the destructor does not run, but moduleLock's own destructor unlocks.
Token::Token(Pkcs11& module, CK_SLOT_ID slot)
    : module(&module), functionList(module.functionList()),
      extendedFunctionList(module.extendedFunctionList()), slot(slot),
      moduleLock(module.moduleLock()) {
    // A failure here unlocks through moduleLock's destructor.
    pkcs11Call("C_OpenSession", functionList->C_OpenSession, slot,
               CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session);
}

Token::~Token() {
    if (closed)
        return;
    try {
        // The call is qualified because, inside the destructor, derived overrides such as the
        // logout in UserToken::close no longer apply. Only the session is closed here.
        Token::close();
    } catch (...) {
        // Nothing to report to from a destructor; the lock is released regardless.
    }
}

void Token::close() {
    if (closed)
        return;
    // closed is set before anything can fail, so a throwing close is not repeated by the
    // destructor.
    closed = true;
    const CK_RV rv = functionList->C_CloseSession(session);
    if (rv != CKR_OK)
        functionList->C_CloseAllSessions(slot);
    // The lock is released before the failure is thrown, so an error never leaves the module
    // locked.
    moduleLock.unlock();
    if (rv != CKR_OK)
        throw Pkcs11Exception("C_CloseSession", rv);
}

// A failed C_GetSlotInfo also counts as no token.
bool Token::tokenPresent() const {
    CK_SLOT_INFO info{};
    return functionList->C_GetSlotInfo(slot, &info) == CKR_OK &&
           (info.flags & CKF_TOKEN_PRESENT) != 0;
}

Bytes Token::getAttributeValue(CK_ATTRIBUTE_TYPE type, CK_OBJECT_HANDLE object) {
    // Each call hands the buffer and its current length to C_GetAttributeValue as one attribute,
    // then reports back the length the module wrote for readVariableLength.
    return readVariableLength<unsigned char>([&](unsigned char* value, CK_ULONG_PTR length) {
        CK_ATTRIBUTE attribute{type, value, *length};
        pkcs11Call("C_GetAttributeValue", functionList->C_GetAttributeValue, session, object,
                   &attribute, CK_ULONG(1));
        *length = attribute.ulValueLen;
    });
}

std::optional<Bytes> Token::findAttributeValue(CK_ATTRIBUTE_TYPE type, CK_OBJECT_HANDLE object) {
    // A null value pointer asks only for the length. An unknown type, or a length of
    // CK_UNAVAILABLE_INFORMATION, means the object lacks the attribute. Any other error throws,
    // and only then is the value read in full.
    CK_ATTRIBUTE attribute{type, nullptr, 0};
    const CK_RV rv = functionList->C_GetAttributeValue(session, object, &attribute, 1);
    if (rv == CKR_ATTRIBUTE_TYPE_INVALID ||
        (rv == CKR_OK && attribute.ulValueLen == CK_UNAVAILABLE_INFORMATION))
        return std::nullopt;
    if (rv != CKR_OK)
        throw Pkcs11Exception("C_GetAttributeValue", rv);
    return getAttributeValue(type, object);
}

CK_OBJECT_HANDLE Token::findSingleObject(Template& t) {
    ObjectSearch search(functionList, session, t);
    // Asking for two handles tells one match apart from several. For example, two containers
    // sharing a CKA_ID give CK_INVALID_HANDLE rather than either key.
    const std::vector<CK_OBJECT_HANDLE> found = search.next(2);
    search.finish();
    return found.size() == 1 ? found.front() : CK_INVALID_HANDLE;
}

std::vector<CK_OBJECT_HANDLE> Token::findObjects(Template& t) {
    ObjectSearch search(functionList, session, t);
    std::vector<CK_OBJECT_HANDLE> found;
    for (;;) {
        // Handles are collected in batches of 64 until the module returns an empty batch.
        const std::vector<CK_OBJECT_HANDLE> batch = search.next(64);
        if (batch.empty())
            break;
        found.insert(found.end(), batch.begin(), batch.end());
    }
    search.finish();
    return found;
}

CK_OBJECT_HANDLE Token::obtain(CK_OBJECT_CLASS objectClass, const std::string& name,
                               const char* context) {
    KvwTemplate t(objectClass, name);
    const CK_OBJECT_HANDLE object = findSingleObject(t);
    // A container object that is missing or not unique fails as -20, with the caller's name as
    // context.
    if (object == CK_INVALID_HANDLE)
        throw Exception(-20, context);
    return object;
}

CK_OBJECT_HANDLE Token::obtainPrivateKey(const std::string& name) {
    return obtain(CKO_PRIVATE_KEY, name, "obtainPrivateKey");
}

CK_OBJECT_HANDLE Token::obtainPublicKey(const std::string& name) {
    return obtain(CKO_PUBLIC_KEY, name, "obtainPublicKey");
}

CK_OBJECT_HANDLE Token::obtainCertificate(const std::string& name) {
    return obtain(CKO_CERTIFICATE, name, "obtainCertificate");
}

Bytes Token::getPublicKey(const std::string& name) {
    return getAttributeValue(CKA_VALUE, obtainPublicKey(name));
}

Bytes Token::getCertificate(const std::string& name) {
    return getAttributeValue(CKA_VALUE, obtainCertificate(name));
}

std::vector<std::string> Token::getContainers() {
    Template t;
    // Only public, non-private token keys carrying the plug-in's label are listed, so listing
    // works without a login. Each CKA_ID is copied byte for byte into a name, and two keys with
    // one ID give that name twice.
    addAttribute<CKA_CLASS>(t, CKO_PUBLIC_KEY);
    addAttribute<CKA_TOKEN>(t, CK_TRUE);
    addAttribute<CKA_PRIVATE>(t, CK_FALSE);
    addLabel(t);

    std::vector<std::string> names;
    for (CK_OBJECT_HANDLE key : findObjects(t)) {
        const Bytes id = getAttributeValue(CKA_ID, key);
        names.emplace_back(id.begin(), id.end());
    }
    return names;
}

Bytes Token::signWith(CK_MECHANISM_TYPE mechanism, const std::string& name, const Bytes& data) {
    const CK_OBJECT_HANDLE key = obtainPrivateKey(name);
    // The mechanism carries no parameter. C_SignInit starts the operation that the C_Sign calls
    // inside readVariableLength complete.
    CK_MECHANISM m{mechanism, nullptr, 0};
    pkcs11Call("C_SignInit", functionList->C_SignInit, session, &m, key);
    // The module reads the data; the header's prototype is not const.
    CK_BYTE_PTR input = data.empty() ? nullptr : const_cast<CK_BYTE_PTR>(data.data());
    const CK_ULONG inputLength = static_cast<CK_ULONG>(data.size());
    return readVariableLength<unsigned char>([&](unsigned char* signature, CK_ULONG_PTR length) {
        pkcs11Call("C_Sign", functionList->C_Sign, session, input, inputLength, signature, length);
    });
}
