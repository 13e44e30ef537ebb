// Feeds arbitrary bytes to the WBXML reader and to every response class. The first byte picks the
// reader; the rest is the reply. Any outcome but a clean parse or ParserException is a finding.
#include "FuzzSupport.h"
#include "activesync/commands/FolderCreate.h"
#include "activesync/commands/FolderDelete.h"
#include "activesync/commands/FolderSyncResponse.h"
#include "activesync/commands/FolderUpdate.h"
#include "activesync/commands/GetItemEstimate.h"
#include "activesync/commands/MeetingResponse.h"
#include "activesync/commands/MoveItems.h"
#include "activesync/commands/PingResponse.h"
#include "activesync/commands/ProvisionParser.h"
#include "activesync/commands/ResolveRecipientsResponse.h"
#include "activesync/commands/SearchResponse.h"
#include "activesync/commands/SendMailResponse.h"
#include "activesync/commands/SettingsResponse.h"
#include "activesync/commands/SyncResponse.h"
#include "activesync/commands/ValidateCertResponse.h"
#include "activesync/elements/ItemContainer.h"
#include "activesync/exceptions/ASExceptions.h"
#include "activesync/wbxml/Parser.h"
#include "activesync/wbxml/Tags.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Walks every element generically, reading values of leaf elements in turn as string, integer,
// opaque data (copied and in place), Base64 text, date and text left in the reply (read once the
// reader is gone), so that every getter meets hostile content.
void walk(Parser& parser, qint64 parent, int& counter, std::vector<ReplyText>& texts) {
    while (parser.nextTag(parent) != Parser::kEnd) {
        const qint64 tag = parser.tag();
        if (parser.noContent())
            continue;
        switch (counter++ % 9) {
        case 0:
            (void)parser.getStringValue();
            break;
        case 1:
            (void)parser.getIntValue();
            break;
        case 2:
            (void)parser.getDataValueFromBytes();
            break;
        case 3:
            parser.skipTag();
            break;
        case 4:
            (void)parser.getDataValueView().toByteArray();
            break;
        case 5:
            (void)parser.getBase64TextValue();
            break;
        case 6:
            (void)parser.getDateValue();
            break;
        case 7:
            texts.push_back(parser.getTextValue());
            break;
        default:
            walk(parser, tag, counter, texts);
            break;
        }
    }
}

using Reader = std::function<void(const QByteArray&)>;

template <typename Response> Reader responseReader() {
    return [](const QByteArray& data) {
        Response response(data);
        response.parse();
    };
}

const std::vector<Reader>& readers() {
    static const std::vector<Reader> all = {
        [](const QByteArray& data) {
            // The texts left in the reply are read once the reader is gone, those read before a
            // malformed part too.
            std::vector<ReplyText> texts;
            try {
                // A copy of its own that nothing else holds: only the texts keep it once the reader
                // goes.
                Parser parser(QByteArray(data.constData(), data.size()));
                int counter = 0;
                walk(parser, 0, counter, texts);
            } catch (const ParserException&) {
            }
            for (const ReplyText& text : texts) {
                (void)text.isNull();
                (void)text.isEmpty();
                (void)text.toString();
            }
        },
        // Items read as a protocol 2.5 session reads them (mail bodies and attachments on the Email
        // page); SyncResponse below reads them as 12.0 and later do.
        [](const QByteArray& data) {
            Parser parser(data);
            while (parser.nextTag(0) != Parser::kEnd) {
                SyncApplicationData holder;
                ItemContainer::dispatch(parser, parser.tag(), holder, true, 2.5);
            }
        },
        responseReader<FolderSyncResponse>(),
        responseReader<FolderCreateResponse>(),
        responseReader<FolderDeleteResponse>(),
        responseReader<FolderUpdateResponse>(),
        responseReader<ProvisionParser>(),
        responseReader<SendMailResponse>(),
        responseReader<SettingsResponse>(),
        responseReader<ValidateCertResponse>(),
        responseReader<SyncResponse>(),
        responseReader<PingResponse>(),
        responseReader<MoveItemsResponse>(),
        responseReader<MeetingResponseResponse>(),
        responseReader<GetItemEstimateResponse>(),
        responseReader<SearchResponse>(),
        responseReader<GalResponse>(),
        responseReader<SearchMailResponse>(),
        responseReader<SearchDocResponse>(),
        responseReader<ResolveRecipientsResponse>(),
    };
    return all;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::startQuietly();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const auto& all = readers();
    const Reader& reader = all[data[0] % all.size()];
    const QByteArray reply(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    try {
        reader(reply);
    } catch (const ParserException&) {
    }
    return 0;
}
