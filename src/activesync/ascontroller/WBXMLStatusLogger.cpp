/*
 * Turns the numeric status of an ActiveSync reply into a name for the log. Apart from SendMail,
 * each command's function hands its own table to commandOrGlobal, which looks there first and then
 * asks statusStringForGlobalWbxmlStatus. That last step ends in a text holding the number, so
 * every value gives a non-empty string. The same number has different meanings in different
 * tables, so a status must go to the function of the command whose reply carried it. The tables
 * are not changed once built.
 */
#include "activesync/ascontroller/WBXMLStatusLogger.h"

#include <map>

// Every name is written out in full so that a log line can be searched for.
namespace {

using StatusNames = std::map<qint64, const char*>;

// Built on the first call, with the language guarding the initialisation against concurrent
// callers, and const from then on, so the returned reference can be used freely while the program
// runs. The other tables follow the same pattern. Codes run from 101 to 177 without 157, 158 and
// 159. The prefix in the log is spelled GOBAL_, so that is the text to search for.
const StatusNames& globalStatusNames() {
    static const StatusNames names{
        {101, "GOBAL_INVALID_CONTENT"},
        {102, "GOBAL_INVALID_WBXML"},
        {103, "GOBAL_INVALID_XML"},
        {104, "GOBAL_INVALID_DATE_TIME"},
        {105, "GOBAL_INVALID_COMBINATION_OF_IDS"},
        {106, "GOBAL_INVALID_IDS"},
        {107, "GOBAL_INVALID_MIME"},
        {108, "GOBAL_DEVICE_ID_MISSING_OR_INVALID"},
        {109, "GOBAL_DEVICE_TYPE_MISSING_OR_INVALID"},
        {110, "GOBAL_SERVER_ERROR"},
        {111, "GOBAL_SERVER_ERROR_RETRY_LATER"},
        {112, "GOBAL_ACTIVE_DIRECTORY_ACCESS_DENIED"},
        {113, "GOBAL_MAILBOX_QUOTA_EXCEEDED"},
        {114, "GOBAL_MAILBOX_SERVER_OFFLINE"},
        {115, "GOBAL_SEND_QUOTA_EXCEEDED"},
        {116, "GOBAL_MESSAGE_RECIPIENT_UNRESOLVED"},
        {117, "GOBAL_MESSAGE_REPLY_NOT_ALLOWED"},
        {118, "GOBAL_MESSAGE_PREVIOUSLY_SENT"},
        {119, "GOBAL_MESSAGE_HAS_NO_RECIPIENT"},
        {120, "GOBAL_MAIL_SUBMISSION_FAILED"},
        {121, "GOBAL_MESSAGE_REPLY_FAILED"},
        {122, "GOBAL_ATTACHMENT_IS_TOO_LARGE"},
        {123, "GOBAL_USER_HAS_NO_MAILBOX"},
        {124, "GOBAL_USER_CANNOT_BE_ANONYMOUS"},
        {125, "GOBAL_USER_PRINCIPAL_COULD_NOT_BE_FOUND"},
        {126, "GOBAL_USER_DISABLED_FOR_SYNC"},
        {127, "GOBAL_USER_ON_NEW_MAILBOX_CANNOT_SYNC"},
        {128, "GOBAL_USER_ON_LEGACY_MAILBOX_CANNOT_SYNC"},
        {129, "GOBAL_DEVICE_IS_BLOCKED_FOR_THIS_USER"},
        {130, "GOBAL_ACCESS_DENIED"},
        {131, "GOBAL_ACCOUNT_DISABLED"},
        {132, "GOBAL_SYNC_STATE_NOT_FOUND"},
        {133, "GOBAL_SYNC_STATE_LOCKED"},
        {134, "GOBAL_SYNC_STATE_CORRUPT"},
        {135, "GOBAL_SYNC_STATE_ALREADY_EXISTS"},
        {136, "GOBAL_SYNC_STATE_VERSION_INVALID"},
        {137, "GOBAL_COMMAND_NOT_SUPPORTED"},
        {138, "GOBAL_VERSION_NOT_SUPPORTED"},
        {139, "GOBAL_DEVICE_NOT_FULLY_PROVISIONABLE"},
        {140, "GOBAL_REMOTE_WIPE_REQUESTED"},
        {141, "GOBAL_LEGACY_DEVICE_ON_STRICT_POLICY"},
        {142, "GOBAL_DEVICE_NOT_PROVISIONED"},
        {143, "GOBAL_POLICY_REFRESH"},
        {144, "GOBAL_INVALID_POLICY_KEY"},
        {145, "GOBAL_EXTERNALLY_MANAGED_DEVICES_NOT_ALLOWED"},
        {146, "GOBAL_NO_RECURRENCE_IN_CALENDAR"},
        {147, "GOBAL_UNEXPECTED_ITEM_CLASS"},
        {148, "GOBAL_REMOTE_SERVER_HAS_NO_SSL"},
        {149, "GOBAL_INVALID_STORED_REQUEST"},
        {150, "GOBAL_ITEM_NOT_FOUND"},
        {151, "GOBAL_TOO_MANY_FOLDERS"},
        {152, "GOBAL_NO_FOLDERS_FOUND"},
        {153, "GOBAL_ITEMS_LOST_AFTER_MOVE"},
        {154, "GOBAL_FAILURE_IN_MOVE_OPERATION"},
        {155, "GOBAL_MOVE_COMMAND_DISALLOWED_FOR_NON_PERSISTENT_MOVE_ACTION"},
        {156, "GOBAL_MOVE_COMMAND_INVALID_DESTINATION_FOLDER"},
        {160, "GOBAL_AVAILABILITY_TOO_MANY_RECIPIENTS"},
        {161, "GOBAL_AVAILABILITY_DLLIMIT_REACHED"},
        {162, "GOBAL_AVAILABILITY_TRANSIENT_FAILURE_REISSUE_REQUEST"},
        {163, "GOBAL_AVAILABILITY_FAILURE_ACCESS_DENIED"},
        {164, "GOBAL_BODY_PART_PREFERENCE_TYPE_NOT_SUPPORTED"},
        {165, "GOBAL_DEVICE_INFORMATION_REQUIRED"},
        {166, "GOBAL_INVALID_ACCOUNT_ID"},
        {167, "GOBAL_ACCOUNT_SEND_DISABLED"},
        {168, "GOBAL_IRM_FEATURE_DISABLED"},
        {169, "GOBAL_IRM_TRANSIENT_ERROR"},
        {170, "GOBAL_IRM_PERMANENT_ERROR"},
        {171, "GOBAL_IRM_INVALID_TEMPLATE_ID"},
        {172, "GOBAL_IRM_OPERATION_NOT_PERMITTED"},
        {173, "GOBAL_NO_PICTURE"},
        {174, "GOBAL_PICTURE_TOO_LARGE"},
        {175, "GOBAL_PICTURE_LIMIT_REACHED"},
        {176, "GOBAL_BODY_PART_CONVERSATION_TOO_LARGE"},
        {177, "GOBAL_MAXIMUM_DEVICES_REACHED"},
    };
    return names;
}

// Codes 1 to 7 without a gap. None of them is in the global table, so the two cannot compete for a
// status.
const StatusNames& settingsStatusNames() {
    static const StatusNames names{
        {1, "SETTINGS_SUCCESS"},
        {2, "SETTINGS_PROTOCOL_ERROR"},
        {3, "SETTINGS_ACCESS_DENIED"},
        {4, "SETTINGS_SERVER_UNAVAILABLE"},
        {5, "SETTINGS_INVALID_ARGUMENTS"},
        {6, "SETTINGS_CONFLICTING_ARGUMENTS"},
        {7, "SETTINGS_ACCESS_DENIED_BY_POLICY"},
    };
    return names;
}

// There are no entries for 2, 10 and 11. The global table does not list them either, so a Sync
// status of 2 is logged as "Unknown WBXML command 2".
const StatusNames& syncStatusNames() {
    static const StatusNames names{
        {1, "SYNC_SUCCESS"},
        {3, "SYNC_INVALID_SYNCHRONIZATION_KEY"},
        {4, "SYNC_PROTOCOL_ERROR"},
        {5, "SYNC_SERVER_ERROR"},
        {6, "SYNC_INVALID_COMMUNICATION_ITEM"},
        {7, "SYNC_SERVER_ITEM_CONFLICT"},
        {8, "SYNC_OBJECT_NOT_FOUND"},
        {9, "SYNC_DISK_SPACE"},
        {12, "SYNC_FOLDER_SYNC_REQUIRED"},
        {13, "SYNC_FULL_SYNC_REQUIRED"},
        {14, "SYNC_INVALID_WAIT_INTERVAL"},
        {15, "SYNC_TOO_MANY_COLLECTIONS"},
        {16, "SYNC_RETRY"},
    };
    return names;
}

// 173, 174 and 175 are in the global table too, and the entries here win: 173 gives
// SEARCH_USER_HAS_NO_PROFILE_PICTURE, not GOBAL_NO_PICTURE. Codes 6 and 9 have no entry. When
// searching logs for 11 or 14, use the spelling REQUIERED.
const StatusNames& searchStatusNames() {
    static const StatusNames names{
        {1, "SEARCH_SUCCESS"},
        {2, "SEARCH_INVALID_REQUEST"},
        {3, "SEARCH_SERVER_ERROR"},
        {4, "SEARCH_BAD_LINK"},
        {5, "SEARCH_ACCESS_DENIED"},
        {7, "SEARCH_CONNECTION_FAILED"},
        {8, "SEARCH_QUERY_TOO_COMPLEX"},
        {10, "SEARCH_TIME_OUT"},
        {11, "SEARCH_FOLDER_SYNC_REQUIERED"},
        {12, "SEARCH_END_OF_RETRIEVABLE_RANGE"},
        {13, "SEARCH_ACCESS_BLOCKED"},
        {14, "SEARCH_CREDENTIALS_REQUIERED"},
        {173, "SEARCH_USER_HAS_NO_PROFILE_PICTURE"},
        {174, "SEARCH_PICTURE_TOO_LARGE"},
        {175, "SEARCH_PICTURE_LIMIT_REACHED"},
    };
    return names;
}

// Overrides the global names for 160 to 163 and 173 to 175, so the log shows that recipient
// resolution failed. The codes between those ranges still fall through: 164 gives
// GOBAL_BODY_PART_PREFERENCE_TYPE_NOT_SUPPORTED.
const StatusNames& resolveRecipientsStatusNames() {
    static const StatusNames names{
        {1, "RECIPIENT_SUCCESS"},
        {2, "RECIPIENT_LIST_RETURNED_COMPLETE"},
        {3, "RECIPIENT_LIST_RETURNED_PARTIAL"},
        {4, "RECIPIENT_NO_USER_MATCH"},
        {5, "RECIPIENT_PROTOCOL_ERROR"},
        {6, "RECIPIENT_SERVER_ERROR"},
        {7, "RECIPIENT_NO_VALID_CERTIFICATE"},
        {8, "RECIPIENT_GLOBAL_CERTIFICATE_LIMIT_HIT"},
        {160, "RECIPIENT_TOO_MANY_RECIPIENTS"},
        {161, "RECIPIENT_DLLIMIT_REACHED"},
        {162, "RECIPIENT_TRANSIENT_ERROR_REISSUE_REQUEST"},
        {163, "RECIPIENT_ACCESS_DENIED"},
        {173, "RECIPIENT_USER_HAS_NO_PROFILE_PICTURE"},
        {174, "RECIPIENT_PICTURE_TOO_LARGE"},
        {175, "RECIPIENT_PICTURE_LIMIT_REACHED"},
    };
    return names;
}

// Names for GetItemEstimate, codes 1 to 4. The two key and state problems, 3 and 4, have names of
// their own here, while Sync has a single name for a bad key, also under 3.
const StatusNames& getItemEstimateStatusNames() {
    static const StatusNames names{
        {1, "GIE_SUCCESS"},
        {2, "GIE_INVALID_COLLECTION_OR_ID"},
        {3, "GIE_SYNCH_STATE_NOT_PRIMED"},
        {4, "GIE_SYNCH_KEY_INVALID"},
    };
    return names;
}

// Shows why the tables must stay apart: 2 is MREQ_INVALID_MEETING_REQUEST here,
// GIE_INVALID_COLLECTION_OR_ID in the table above and PING_CHANGE_OCCURED in the one below.
const StatusNames& meetingRequestStatusNames() {
    static const StatusNames names{
        {1, "MREQ_SUCCESS"},
        {2, "MREQ_INVALID_MEETING_REQUEST"},
        {3, "MREQ_MAILBOX_ERROR"},
        {4, "MREQ_SERVER_ERROR"},
    };
    return names;
}

// Has no entry named success: 1 and 2 are both ordinary outcomes, nothing changed or something
// did, and the problems start at 3.
const StatusNames& pingStatusNames() {
    static const StatusNames names{
        {1, "PING_NO_CHANGES"},
        {2, "PING_CHANGE_OCCURED"},
        {3, "PING_PARAMETER_MISSING"},
        {4, "PING_SYNTAX_ERROR"},
        {5, "PING_HEARTBEAT_OUT_OF_RANGE"},
        {6, "PING_MONITOR_COUNT_TOO_LARGE"},
        {7, "PING_FOLDER_SYNC_REQUIRED"},
        {8, "PING_SERVER_ERROR"},
    };
    return names;
}

// Codes 1 to 17 without a gap. A status from 18 to 100 is in neither table and is logged by
// number.
const StatusNames& certificateStatusNames() {
    static const StatusNames names{
        {1, "CERT_SUCCESS"},
        {2, "CERT_PROTOCOL_ERROR"},
        {3, "CERT_INVALID_SIGNATURE"},
        {4, "CERT_UNTRUSTED_CERT_AUTH"},
        {5, "CERT_INVALID_CERT_CHAIN"},
        {6, "CERT_INVALID_CERT_FOR_EMAIL"},
        {7, "CERT_EXPIRED_CERT"},
        {8, "CERT_EXPIRED_CERT_CHAIN"},
        {9, "CERT_INVALID_CERT_CHAIN_USAGE"},
        {10, "CERT_FORMAT_INCORRECT"},
        {11, "CERT_CHAING_USED_AS_CERT_AUTH"},
        {12, "CERT_DOES_NOT_MATCH_RECIPIENT"},
        {13, "CERT_REVOKED"},
        {14, "CERT_REVOCATION_SERVER_OFF_LINE"},
        {15, "CERT_CHAIN_REVOKED"},
        {16, "CERT_UNKNOWN_REVOCATION_STATUS"},
        {17, "CERT_SOURCE_UNTRUSTED"},
    };
    return names;
}

// Success is 3 here, and 1 is a failure, unlike in the Sync or Settings tables. Code 6 has no
// entry.
const StatusNames& moveItemsStatusNames() {
    static const StatusNames names{
        {1, "MOVE_INVALID_SOURCE_ID"},
        {2, "MOVE_INVALID_DESTINATION_ID"},
        {3, "MOVE_SUCCESS"},
        {4, "MOVE_SOURCE_DESTINATION_SAME"},
        {5, "MOVE_CANNOT_MOVE_INTO_MULTIPLE_ITEMS"},
        {7, "MOVE_SOURCE_OR_DESTINATION_LOCKED"},
    };
    return names;
}

// 7 and 8 have no entry and end up as the numbered text. 12 does have one, so it is logged as
// FOLDER_CODE_UNKNOWN, without its number.
const StatusNames& folderSyncStatusNames() {
    static const StatusNames names{
        {1, "FOLDER_SUCCESS"},
        {2, "FOLDER_ALREADY_EXISTS"},
        {3, "FOLDER_SPECIAL_SYSTEM_FOLDER"},
        {4, "FOLDER_DOES_NOT_EXIST"},
        {5, "FOLDER_UNKNOWN_PARENT_FOLDER"},
        {6, "FOLDER_SERVER_ERROR"},
        {9, "FOLDER_INVALID_SYNCH_KEY"},
        {10, "FOLDER_MALFORMED_REQUEST"},
        {11, "FOLDER_UNKNOWN_ERROR"},
        {12, "FOLDER_CODE_UNKNOWN"},
    };
    return names;
}

// 155 and 156 replace the global names, which are about moving items: 155 gives
// ITEMS_PROTOCOL_ERROR here. Code 13 has no entry.
const StatusNames& itemOperationsStatusNames() {
    static const StatusNames names{
        {1, "ITEMS_SUCCESS"},
        {2, "ITEMS_INVALID_XML"},
        {3, "ITEMS_SERVER_ERROR"},
        {4, "ITEMS_BAD_URI"},
        {5, "ITEMS_DOC_LIB_ACCESS_DENIED"},
        {6, "ITEMS_OBJECT_NOT_FOUND_OR_ACCESS_DENIED"},
        {7, "ITEMS_CANNOT_CONNECT_TO_SERVER"},
        {8, "ITEMS_BYTE_RANGE_INVALID"},
        {9, "ITEMS_UNKNOWN_STORE"},
        {10, "ITEMS_ENPTY_FILE"},
        {11, "ITEMS_REQUESTED_SIZE_TOO_LARGE"},
        {12, "ITEMS_INPUT_OUTPUT_FAILURE"},
        {14, "ITEMS_FAILED_CONVERSION"},
        {15, "ITEMS_INVALID_ATTACHEMENT"},
        {16, "ITEMS_ACCESS_DENIED"},
        {17, "ITEMS_PARTIAL_SUCCESS"},
        {18, "ITEMS_CREDENTIALS_REQUIRED"},
        {155, "ITEMS_PROTOCOL_ERROR"},
        {156, "ITEMS_UNSUPPORTED_ACTION"},
    };
    return names;
}

// The command's own table has to be searched first, because some codes are in both. ItemOperations
// status 156 stops at ITEMS_UNSUPPORTED_ACTION; asked the other way round, it would come out as
// GOBAL_MOVE_COMMAND_INVALID_DESTINATION_FOLDER.
QString commandOrGlobal(const StatusNames& names, qint64 status) {
    const auto found = names.find(status);
    // The names are plain ASCII, so reading them as Latin-1 keeps them unchanged. A name with
    // other characters would need a different conversion.
    return found != names.end() ? QString::fromLatin1(found->second)
                                : WBXMLStatusLogger::statusStringForGlobalWbxmlStatus(status);
}

} // namespace

namespace WBXMLStatusLogger {

// End of every lookup. The table starts at 101, so small codes asked for here directly have no
// name: 1 gives "Unknown WBXML command 1". Negative values take the same way.
QString statusStringForGlobalWbxmlStatus(qint64 status) {
    const auto found = globalStatusNames().find(status);
    // Both calls return the same static map, which is what makes comparing their iterators valid.
    if (found != globalStatusNames().end())
        return QString::fromLatin1(found->second);
    return QStringLiteral("Unknown WBXML command %1").arg(status);
}

// Goes straight to the global table, for example 120 to GOBAL_MAIL_SUBMISSION_FAILED.
QString sendMailStatusStringForStatus(qint64 status) {
    return statusStringForGlobalWbxmlStatus(status);
}

// Status 3 gives SETTINGS_ACCESS_DENIED, while 142 is not in the Settings table and gives
// GOBAL_DEVICE_NOT_PROVISIONED.
QString settingsStatusStringForStatus(qint64 status) {
    return commandOrGlobal(settingsStatusNames(), status);
}

// Status 3 gives SYNC_INVALID_SYNCHRONIZATION_KEY from the Sync table; 132 is missing there and
// gives GOBAL_SYNC_STATE_NOT_FOUND.
QString syncStatusStringForStatus(qint64 status) {
    return commandOrGlobal(syncStatusNames(), status);
}

QString searchStatusStringForStatus(qint64 status) {
    return commandOrGlobal(searchStatusNames(), status);
}

// 161 gives RECIPIENT_DLLIMIT_REACHED, and 110, which only the global table has, gives
// GOBAL_SERVER_ERROR.
QString resolveRecipientsStatusStringForStatus(qint64 status) {
    return commandOrGlobal(resolveRecipientsStatusNames(), status);
}

QString getItemEstimateStatusStringForStatus(qint64 status) {
    return commandOrGlobal(getItemEstimateStatusNames(), status);
}

QString meetingRequestStatusStringForStatus(qint64 status) {
    return commandOrGlobal(meetingRequestStatusNames(), status);
}

// 7 gives PING_FOLDER_SYNC_REQUIRED; the Sync function names the same condition under 12.
QString pingStatusStringForStatus(qint64 status) {
    return commandOrGlobal(pingStatusNames(), status);
}

QString certificateStatusStringForStatus(qint64 status) {
    return commandOrGlobal(certificateStatusNames(), status);
}

// Takes the status of a MoveItems reply, where 3 gives MOVE_SUCCESS. Passed to the Sync function,
// that 3 would read as a key error.
QString moveItemsStatusStringForMoveItemsStatus(qint64 status) {
    return commandOrGlobal(moveItemsStatusNames(), status);
}

// 9 gives FOLDER_INVALID_SYNCH_KEY, and 8 ends as "Unknown WBXML command 8".
QString folderSyncStatusStringForFolderSyncStatus(qint64 status) {
    return commandOrGlobal(folderSyncStatusNames(), status);
}

QString itemOperationsStatusStringForItemOperationsStatus(qint64 status) {
    return commandOrGlobal(itemOperationsStatusNames(), status);
}

} // namespace WBXMLStatusLogger
