// What a typed server row may hold, and the form of it that goes to the network.
//
// ServerAddressValidator::check reads one typed text as either an e-mail address (it holds "@" and
// no "/") or a server address: a host, a host with a port, or an http(s) URL with a path. It refuses
// what cannot be an address and names the first problem: no text, spaces, a scheme other than
// http and https (or one not followed by "://"), a user name or password inside the URL, no host,
// a port that is not 1 to 65535, a character no host, path or mailbox may hold, a host that is
// neither a valid IPv4 address, a bracketed IPv6 address nor a host name (letters, digits and
// hyphens in labels of 1 to 63 characters), a mailbox name outside RFC 5322's dot-atom, or a mail
// domain that is no host name with at least two labels.
//
// International names are converted to ASCII (IDNA through ICU, as QUrl::toAce does it):
// "mail.bücher.example" is "mail.xn--bcher-kva.example" in `asciiAddress`, the form the probe and
// the test use; so is an e-mail address's domain. Non-ASCII characters of a path are
// percent-encoded as UTF-8. Everything else of the text is kept as typed.
//
// ServerTestAddresses keeps, per server row (by its id), the scheme the row's connectivity probe
// succeeded with, and gives the address the run tests for the row: the ASCII form, with that scheme
// in front when the typed text names none. A row not probed, or whose probe failed, or whose address
// changed since its probe, is tested as typed (the set-up's own default, https).
//
// Plain classes without windows; main thread only.
#pragma once

#include <QtCore/QString>
#include <map>
#include <optional>

class ServerAddressValidator {
public:
    enum class Problem {
        None,
        Empty,
        WhiteSpace,
        UnsupportedScheme,
        MalformedScheme,
        Credentials,
        EmptyHost,
        BadPort,
        BadCharacter,
        BadHost,
        BadLocalPart,
        BadDomain,
    };

    struct Verdict {
        Problem problem = Problem::None;
        bool isEmailAddress = false;
        // The text with its host (or e-mail domain) in ASCII; empty when refused.
        QString asciiAddress;
        // The part the problem is about (the character, the host or the domain), when there is one.
        QString offending;

        bool isValid() const { return problem == Problem::None; }
    };

    // The verdict on the trimmed text.
    static Verdict check(const QString& text);
    // The problem in words for the user (from the string table), naming the offending part.
    static QString problemDescription(const Verdict& verdict);
    // The host in ASCII: an IPv4 address as it is, a host name through IDNA. Empty when it cannot
    // be a host name.
    static QString asciiHostName(const QString& host);
};

class ServerTestAddresses {
public:
    // The form of a typed text that goes to the network: its ASCII form when it is valid, else the
    // trimmed text.
    static QString networkForm(const QString& typed);
    // The probe of row `rowId`, made for `probedAddress` (its ASCII form), succeeded with `scheme`
    // ("https" or "http"; empty when no HTTP phase answered).
    void probeSucceeded(quint64 rowId, const QString& probedAddress, const QString& scheme);
    // The probe failed, or the row changed or went away: nothing is kept for it.
    void forget(quint64 rowId);
    void clear() { schemes_.clear(); }
    // The scheme kept for the row, when its probe succeeded with one.
    std::optional<QString> probedScheme(quint64 rowId) const;
    // What the run tests for the row that holds `typed`.
    QString addressForTest(quint64 rowId, const QString& typed) const;

private:
    struct Probed {
        QString address;
        QString scheme;
    };
    std::map<quint64, Probed> schemes_;
};
