// The exceptions of the ActiveSync protocol layer. They are thrown only inside that layer and
// caught, by class, by the protocol engine around every command.
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <exception>

class ASException : public std::exception {
public:
    ASException(QString name, QString reason);
    const QString& name() const { return name_; }
    // Empty when the exception was made without one.
    const QString& reason() const { return reason_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString name_;
    QString reason_;
    QByteArray what_;
};

// A malformed document (reader), an unbalanced document (writer) or an unexpected reply.
class ParserException : public ASException {
public:
    ParserException();
    explicit ParserException(const QString& reason);
};

// A protocol-version text other than the known ones.
class IllegalArgumentException : public ASException {
public:
    IllegalArgumentException();
};

// Exceptions that carry the error the engine reports for them.
class ASErrorException : public ASException {
public:
    ASErrorException(QString name, fnd::Error error);
    const fnd::Error& error() const { return error_; }

private:
    fnd::Error error_;
};

// The server's capabilities could not be had before a command; carries that failure.
class NegotationFailedException : public ASErrorException {
public:
    explicit NegotationFailedException(fnd::Error error);
};

// The network is unreachable; carries the no-network error.
class NoInternetReachabilityException : public ASErrorException {
public:
    explicit NoInternetReachabilityException(fnd::Error error);
};

// The server does not offer the command; carries the operation-not-supported error.
class OperationNotSupportedException : public ASErrorException {
public:
    explicit OperationNotSupportedException(fnd::Error error);
};
