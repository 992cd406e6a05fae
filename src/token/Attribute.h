/*
 * Builds PKCS#11 template entries: each attribute object owns its value and gives the module a
 * pointer and a byte length through value() and length(). AttributeKind picks, at compile time, a
 * scalar or byte-array holder for each attribute type the plug-in uses, so Attribute<CKA_X> takes
 * the right constructor argument.
 */
#pragma once

#include <p11-kit/pkcs11.h>

#include <string>
#include <vector>

// One attribute value that a template hands to the module. The value never moves while the
// attribute lives, so a CK_ATTRIBUTE may point into it.
class BaseAttribute {
public:
    explicit BaseAttribute(CK_ATTRIBUTE_TYPE type) : type(type) {}
    // Not copyable, because a CK_ATTRIBUTE filled from value() points into this very object.
    BaseAttribute(const BaseAttribute&) = delete;
    BaseAttribute& operator=(const BaseAttribute&) = delete;
    virtual ~BaseAttribute() = default;

    // Not const, since a CK_ATTRIBUTE's pValue is a non-const pointer.
    virtual void* value() = 0;
    virtual CK_ULONG length() const = 0;

    const CK_ATTRIBUTE_TYPE type;
};

template <CK_ATTRIBUTE_TYPE Type, typename T> class ScalarAttribute : public BaseAttribute {
public:
    explicit ScalarAttribute(T value) : BaseAttribute(Type), m_value(value) {}

    // e.g. CKA_CLASS stores an unsigned long, so length() is sizeof(unsigned long), 8 on LP64
    // platforms.
    void* value() override { return &m_value; }
    CK_ULONG length() const override { return sizeof(T); }

private:
    T m_value;
};

template <CK_ATTRIBUTE_TYPE Type, typename T> class ArrayAttribute : public BaseAttribute {
public:
    // The vector is filled only here, so its buffer never moves afterwards.
    explicit ArrayAttribute(const std::vector<T>& bytes) : BaseAttribute(Type), m_value(bytes) {}
    // Each char becomes one T, e.g. the label "abc" becomes 3 bytes and length() 3.
    explicit ArrayAttribute(const std::string& bytes)
        : BaseAttribute(Type), m_value(bytes.begin(), bytes.end()) {}

    // Null for an empty value, as the module expects.
    void* value() override { return m_value.empty() ? nullptr : m_value.data(); }
    // An element count, which equals the byte count since BytesKind uses only unsigned char.
    CK_ULONG length() const override { return static_cast<CK_ULONG>(m_value.size()); }

private:
    std::vector<T> m_value;
};

// The value type of each attribute type that the plug-in uses.
template <CK_ATTRIBUTE_TYPE Type> struct AttributeKind;
template <CK_ATTRIBUTE_TYPE Type> struct UlongKind {
    using Base = ScalarAttribute<Type, unsigned long>;
};
// PKCS#11 CK_BBOOL is one unsigned char, so boolean attributes hold one byte.
template <CK_ATTRIBUTE_TYPE Type> struct BoolKind {
    using Base = ScalarAttribute<Type, unsigned char>;
};
template <CK_ATTRIBUTE_TYPE Type> struct BytesKind {
    using Base = ArrayAttribute<Type, unsigned char>;
};
// Only these types have a Base; Attribute of any other type fails to compile, because the primary
// AttributeKind is only declared.
template <> struct AttributeKind<CKA_CLASS> : UlongKind<CKA_CLASS> {};
template <> struct AttributeKind<CKA_TOKEN> : BoolKind<CKA_TOKEN> {};
template <> struct AttributeKind<CKA_PRIVATE> : BoolKind<CKA_PRIVATE> {};
template <> struct AttributeKind<CKA_LABEL> : BytesKind<CKA_LABEL> {};
template <> struct AttributeKind<CKA_VALUE> : BytesKind<CKA_VALUE> {};
template <> struct AttributeKind<CKA_KEY_TYPE> : UlongKind<CKA_KEY_TYPE> {};
template <> struct AttributeKind<CKA_ID> : BytesKind<CKA_ID> {};
template <> struct AttributeKind<CKA_SENSITIVE> : BoolKind<CKA_SENSITIVE> {};
template <> struct AttributeKind<CKA_DERIVE> : BoolKind<CKA_DERIVE> {};
template <> struct AttributeKind<CKA_EXTRACTABLE> : BoolKind<CKA_EXTRACTABLE> {};
template <> struct AttributeKind<CKA_GOSTR3410_PARAMS> : BytesKind<CKA_GOSTR3410_PARAMS> {};
template <> struct AttributeKind<CKA_GOSTR3411_PARAMS> : BytesKind<CKA_GOSTR3411_PARAMS> {};
template <> struct AttributeKind<CKA_CERTIFICATE_TYPE> : UlongKind<CKA_CERTIFICATE_TYPE> {};
template <> struct AttributeKind<CKA_SUBJECT> : BytesKind<CKA_SUBJECT> {};
template <> struct AttributeKind<CKA_ISSUER> : BytesKind<CKA_ISSUER> {};
template <> struct AttributeKind<CKA_SERIAL_NUMBER> : BytesKind<CKA_SERIAL_NUMBER> {};

// Attribute<CKA_ID>, Attribute<CKA_CLASS>, ...: the value type follows from the attribute type.
template <CK_ATTRIBUTE_TYPE Type> class Attribute : public AttributeKind<Type>::Base {
public:
    using AttributeKind<Type>::Base::Base;
};
