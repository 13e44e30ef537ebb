// What the main screen asks of the connectivity probe of a server row: does the address (its network
// form, ASCII) answer, and with which scheme. The start-up hands the screen the strict connectivity
// probe (ConnectivityAddressProbe over ConnectionCheck); tests may hand it a recording fake, so that
// the screen's rules need no sockets.
#pragma once

#include <QtCore/QString>
#include <functional>

class EASTestAddressProbe {
public:
    virtual ~EASTestAddressProbe() = default;
    // Exactly one of the blocks runs, on any thread. `success` learns the scheme whose HTTP phase
    // answered ("https" or "http"; empty when none did).
    virtual void probe(const QString& address, std::function<void()> failure,
                       std::function<void(const QString& scheme)> success) = 0;
};

// The strict connectivity probe: HTTPS, then HTTP, then a TCP connection.
class ConnectivityAddressProbe : public EASTestAddressProbe {
public:
    void probe(const QString& address, std::function<void()> failure,
               std::function<void(const QString& scheme)> success) override;
};
