/*
 * Gives each exception class its fixed name text through a shared base, which builds the what()
 * text once, at construction.
 */
#include "activesync/exceptions/ASExceptions.h"

// what_ is built from the members, not from the moved-from parameters, so name_ and reason_ must
// stay declared before it. An empty reason still leaves the text ending in ": ".
ASException::ASException(QString name, QString reason)
    : name_(std::move(name))
    , reason_(std::move(reason))
    , what_((name_ + QStringLiteral(": ") + reason_).toUtf8()) {}

ParserException::ParserException()
    : ASException(QStringLiteral("com.tovrin.mail.ParserException"), QString()) {}

ParserException::ParserException(const QString& reason)
    : ASException(QStringLiteral("com.tovrin.mail.ParserException"), reason) {}

IllegalArgumentException::IllegalArgumentException()
    : ASException(QStringLiteral("com.tovrin.mail.IllegalArgumentException"), QString()) {}

// The description is read before the error is moved, because a base is initialised before the
// members.
ASErrorException::ASErrorException(QString name, fnd::Error error)
    : ASException(std::move(name), error.localizedDescription())
    , error_(std::move(error)) {}

NegotationFailedException::NegotationFailedException(fnd::Error error)
    : ASErrorException(QStringLiteral("com.tovrin.mail.NegotiationFailedException"), std::move(error)) {}

NoInternetReachabilityException::NoInternetReachabilityException(fnd::Error error)
    : ASErrorException(QStringLiteral("com.tovrin.mail.NoInternetReachabilityException"), std::move(error)) {}

OperationNotSupportedException::OperationNotSupportedException(fnd::Error error)
    : ASErrorException(QStringLiteral("com.tovrin.mail.OperationNotSupportedException"), std::move(error)) {}
