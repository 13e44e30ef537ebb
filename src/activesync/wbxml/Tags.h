// The ActiveSync WBXML code pages: tag numbers (page * 64 + token) as constants, and a readable
// name for every token, for log lines and for the reader, which accepts only named tokens.
#pragma once

#include <QtCore/QString>
#include <QtCore/QtGlobal>
#include <vector>

// Static helpers only, so no instance is needed. isKnownTag is the strict range check;
// stringForTag is the lenient partner that returns text even for an unknown number. A placeholder
// entry counts as known in the first and still comes back as a number from the second.
class Tags {
public:
    // Pages run from 0 to 25, so 26 * 64 = 1664 is the first number past the last page. The value
    // also sizes the per-page counts in isKnownTag: a page added to the tables without raising it
    // stays unknown to that check.
    static constexpr int kPageCount = 26;
    // WBXML reserves codes 0 to 4 in each code page for control tokens such as page switch and end
    // of element, so the name lists start at 5. The list index is the token minus 5: token 14 on
    // page 0 is entry 9.
    static constexpr int kFirstToken = 5;

    // The 26 page lists in page order; entry i of page p names token i + 5 ("Prefix:Label", or a
    // placeholder containing "unused"). Pages 3 and 23 are empty.
    static const std::vector<std::vector<QString>>& getPages();
    // The name of a tag; for a tag without a name, "tag<page>:<token>" (also logged).
    static QString stringForTag(qint64 tag);
    // Whether a tag has an entry in its page's table (placeholders included).
    static bool isKnownTag(qint64 tag);

    // Undoes page * 64 by shifting out the six token bits: 1158 >> 6 is 18. There is no range
    // check here, so a negative tag yields a negative page; isKnownTag rejects those before it
    // calls this.
    static constexpr qint64 pageOf(qint64 tag) { return tag >> 6; }
    // Keeps the low six bits: 1158 & 63 is 6, since 18 * 64 is 1152. The result lies between 0 and
    // 63, and values below kFirstToken name no element, so subtract and test before indexing a
    // page list.
    static constexpr qint64 tokenOf(qint64 tag) { return tag & 0x3F; }
};

namespace wbxml_detail {
// Feeds both getPages and isKnownTag. Position alone gives an entry its number, so inserting or
// dropping one in the middle shifts the names of the later tokens on that page. The constants
// below are separate literals and would not follow.
const std::vector<std::vector<const char*>>& pageNameTable();
}

// Tag constants, named after the page prefix and the element.
namespace astag {
// Page 0: Sync
inline constexpr qint64 SyncSync = 5;
// Page 0 adds nothing, so tag and token are equal here. A raw WBXML tag byte also carries flags in
// its two top bits, which have to be masked off before the page is added: 0x45 is token 5 with
// content, while the plain number 69 is ContactsAnniversary on page 1.
inline constexpr qint64 SyncResponses = 6;
inline constexpr qint64 SyncAdd = 7;
inline constexpr qint64 SyncChange = 8;
inline constexpr qint64 SyncDelete = 9;
inline constexpr qint64 SyncFetch = 10;
// The doubled Sync is the page prefix followed by the element SyncKey. The Folder page has its own
// SyncKey, 466, so the two cannot stand in for each other.
inline constexpr qint64 SyncSyncKey = 11;
inline constexpr qint64 SyncClientId = 12;
inline constexpr qint64 SyncServerId = 13;
// Status occurs on many pages with a number for each: 14 here, 331 for Move, 460 for Folder, 839
// for Ping. A parsed tag compared with the constant of another page is unequal even though the
// label is the same.
inline constexpr qint64 SyncStatus = 14;
inline constexpr qint64 SyncCollection = 15;
inline constexpr qint64 SyncClass = 16;
inline constexpr qint64 SyncVersion = 17;
inline constexpr qint64 SyncCollectionId = 18;
inline constexpr qint64 SyncGetChanges = 19;
inline constexpr qint64 SyncMoreAvailable = 20;
inline constexpr qint64 SyncWindowSize = 21;
inline constexpr qint64 SyncCommands = 22;
inline constexpr qint64 SyncOptions = 23;
inline constexpr qint64 SyncFilterType = 24;
inline constexpr qint64 SyncTruncation = 25;
// Three truncation tags exist on this page: Truncation is 25, this one 26, and MIMETruncation
// stands apart at 35.
inline constexpr qint64 SyncRTFTruncation = 26;
inline constexpr qint64 SyncConflict = 27;
// The plural is 28 while SyncCollection is 15, so the pair is not adjacent as it is on the GIE
// page (391 and 392).
inline constexpr qint64 SyncCollections = 28;
inline constexpr qint64 SyncApplicationData = 29;
inline constexpr qint64 SyncDeletesAsMoves = 30;
inline constexpr qint64 SyncNotifyGUID = 31;
inline constexpr qint64 SyncSupported = 32;
inline constexpr qint64 SyncSoftDelete = 33;
inline constexpr qint64 SyncMIMESupport = 34;
inline constexpr qint64 SyncMIMETruncation = 35;
inline constexpr qint64 SyncWait = 36;
inline constexpr qint64 SyncLimit = 37;
inline constexpr qint64 SyncPartial = 38;
inline constexpr qint64 SyncConversationMode = 39;
inline constexpr qint64 SyncMaxItems = 40;
// Token 41 is the last constant of page 0, and 64 already belongs to page 1. PingHeartbeatInterval
// is a different tag, 840.
inline constexpr qint64 SyncHeartbeatInterval = 41;

// Page 1: Contacts
inline constexpr qint64 ContactsAnniversary = 69;
// Page 1 starts at 64, so token 5 is 69 and this one, token 6, is 70. The numbers 64 to 68 are
// tokens 0 to 4 of the page, which isKnownTag rejects.
inline constexpr qint64 ContactsAssistantName = 70;
inline constexpr qint64 ContactsAssistantTelephoneNumber = 71;
inline constexpr qint64 ContactsBirthday = 72;
inline constexpr qint64 ContactsBody = 73;
// Body, BodySize and BodyTruncated sit side by side at 73 to 75, and the Email page (140 to 142)
// and Task page (581 to 583) repeat that order. Calendar does not: its Body, 267, is followed
// directly by BodyTruncated, 268.
inline constexpr qint64 ContactsBodySize = 74;
inline constexpr qint64 ContactsBodyTruncated = 75;
// The digit belongs to the element name: this is 76, while BusinessPhoneNumber is 83.
// Home2PhoneNumber (96) and HomePhoneNumber (103) are separate in the same way.
inline constexpr qint64 ContactsBusiness2PhoneNumber = 76;
// The Business group, 77 to 83, and the Home group, 97 to 103, list their parts in the same order,
// exactly 20 apart. The Other group, 109 to 113, stops after Street, so 114 is already
// PagerNumber.
inline constexpr qint64 ContactsBusinessCity = 77;
inline constexpr qint64 ContactsBusinessCountry = 78;
inline constexpr qint64 ContactsBusinessPostalCode = 79;
inline constexpr qint64 ContactsBusinessState = 80;
inline constexpr qint64 ContactsBusinessStreet = 81;
inline constexpr qint64 ContactsBusinessFaxNumber = 82;
inline constexpr qint64 ContactsBusinessPhoneNumber = 83;
inline constexpr qint64 ContactsCarPhoneNumber = 84;
inline constexpr qint64 ContactsCategories = 85;
inline constexpr qint64 ContactsCategory = 86;
inline constexpr qint64 ContactsChildren = 87;
inline constexpr qint64 ContactsChild = 88;
inline constexpr qint64 ContactsCompanyName = 89;
inline constexpr qint64 ContactsDepartment = 90;
inline constexpr qint64 ContactsEmail1Address = 91;
inline constexpr qint64 ContactsEmail2Address = 92;
inline constexpr qint64 ContactsEmail3Address = 93;
inline constexpr qint64 ContactsFileAs = 94;
inline constexpr qint64 ContactsFirstName = 95;
inline constexpr qint64 ContactsHome2PhoneNumber = 96;
inline constexpr qint64 ContactsHomeCity = 97;
inline constexpr qint64 ContactsHomeCountry = 98;
inline constexpr qint64 ContactsHomePostalCode = 99;
inline constexpr qint64 ContactsHomeState = 100;
inline constexpr qint64 ContactsHomeStreet = 101;
inline constexpr qint64 ContactsHomeFaxNumber = 102;
inline constexpr qint64 ContactsHomePhoneNumber = 103;
inline constexpr qint64 ContactsJobTitle = 104;
inline constexpr qint64 ContactsLastName = 105;
inline constexpr qint64 ContactsMiddleName = 106;
inline constexpr qint64 ContactsMobilePhoneNumber = 107;
inline constexpr qint64 ContactsOfficeLocation = 108;
inline constexpr qint64 ContactsOtherCity = 109;
inline constexpr qint64 ContactsOtherCountry = 110;
inline constexpr qint64 ContactsOtherPostalCode = 111;
inline constexpr qint64 ContactsOtherState = 112;
inline constexpr qint64 ContactsOtherStreet = 113;
inline constexpr qint64 ContactsPagerNumber = 114;
inline constexpr qint64 ContactsRadioPhoneNumber = 115;
inline constexpr qint64 ContactsSpouse = 116;
inline constexpr qint64 ContactsSuffix = 117;
inline constexpr qint64 ContactsTitle = 118;
inline constexpr qint64 ContactsWebPage = 119;
inline constexpr qint64 ContactsYomiCompanyName = 120;
inline constexpr qint64 ContactsYomiFirstName = 121;
inline constexpr qint64 ContactsYomiLastName = 122;
// CompressedRTF has one number per page that uses it: 123 here, 272 for Calendar and 609 for Task.
inline constexpr qint64 ContactsCompressedRTF = 123;
inline constexpr qint64 ContactsPicture = 124;
inline constexpr qint64 ContactsAlias = 125;
// Token 62 (126 - 64), which leaves only token 63 on this page; 128 is the start of page 2.
inline constexpr qint64 ContactsWeightedRank = 126;

// Page 2: Email
inline constexpr qint64 EmailAttachment = 133;
// The singular comes first here, 133 before 134, whereas Contacts puts Categories (85) before
// Category (86). Both are plain qint64 values, so a swapped pair would still compile.
inline constexpr qint64 EmailAttachments = 134;
inline constexpr qint64 EmailAttName = 135;
inline constexpr qint64 EmailAttSize = 136;
inline constexpr qint64 EmailAttOId = 137;
inline constexpr qint64 EmailAttMethod = 138;
inline constexpr qint64 EmailAttRemoved = 139;
inline constexpr qint64 EmailBody = 140;
inline constexpr qint64 EmailBodySize = 141;
inline constexpr qint64 EmailBodyTruncated = 142;
inline constexpr qint64 EmailDateReceived = 143;
inline constexpr qint64 EmailDisplayName = 144;
inline constexpr qint64 EmailDisplayTo = 145;
inline constexpr qint64 EmailImportance = 146;
inline constexpr qint64 EmailMessageClass = 147;
inline constexpr qint64 EmailSubject = 148;
inline constexpr qint64 EmailRead = 149;
inline constexpr qint64 EmailTo = 150;
inline constexpr qint64 EmailCc = 151;
inline constexpr qint64 EmailFrom = 152;
inline constexpr qint64 EmailReplyTo = 153;
inline constexpr qint64 EmailAllDayEvent = 154;
inline constexpr qint64 EmailCategories = 155;
inline constexpr qint64 EmailCategory = 156;
inline constexpr qint64 EmailDTStamp = 157;
inline constexpr qint64 EmailEndTime = 158;
inline constexpr qint64 EmailInstanceType = 159;
inline constexpr qint64 EmailBusyStatus = 160;
inline constexpr qint64 EmailLocation = 161;
inline constexpr qint64 EmailMeetingRequest = 162;
inline constexpr qint64 EmailOrganizer = 163;
inline constexpr qint64 EmailRecurrenceId = 164;
inline constexpr qint64 EmailReminder = 165;
inline constexpr qint64 EmailResponseRequested = 166;
// Plural first this time: Recurrences is 167 and Recurrence 168, the reverse of Attachment and
// Attachments on the same page.
inline constexpr qint64 EmailRecurrences = 167;
inline constexpr qint64 EmailRecurrence = 168;
// The eight tags from RecurrenceType to RecurrenceMonthOfYear, 169 to 176, keep the order of
// Calendar 284 to 291, which are 115 higher. The Task page does not follow this pattern.
inline constexpr qint64 EmailRecurrenceType = 169;
inline constexpr qint64 EmailRecurrenceUntil = 170;
inline constexpr qint64 EmailRecurrenceOccurrences = 171;
inline constexpr qint64 EmailRecurrenceInterval = 172;
inline constexpr qint64 EmailRecurrenceDayOfWeek = 173;
inline constexpr qint64 EmailRecurrenceDayOfMonth = 174;
inline constexpr qint64 EmailRecurrenceWeekOfMonth = 175;
inline constexpr qint64 EmailRecurrenceMonthOfYear = 176;
inline constexpr qint64 EmailStartTime = 177;
inline constexpr qint64 EmailSensitivity = 178;
inline constexpr qint64 EmailTimeZone = 179;
inline constexpr qint64 EmailGlobalObjId = 180;
inline constexpr qint64 EmailThreadTopic = 181;
inline constexpr qint64 EmailMIMEData = 182;
inline constexpr qint64 EmailMIMETruncated = 183;
inline constexpr qint64 EmailMIMESize = 184;
inline constexpr qint64 EmailInternetCPID = 185;
inline constexpr qint64 EmailFlag = 186;
inline constexpr qint64 EmailFlagStatus = 187;
inline constexpr qint64 EmailContentClass = 188;
inline constexpr qint64 EmailFlagType = 189;
inline constexpr qint64 EmailCompleteTime = 190;
// Token 63 (191 - 128) is the highest that six bits can hold, so page 2 has no number left after
// this one. The next value, 192, would be read by pageOf as page 3, whose list is empty.
inline constexpr qint64 EmailDisallowNewTimeProposal = 191;

// Page 4: Calendar
inline constexpr qint64 CalendarTimeZone = 261;
// The numbers 192 to 255 belong to the empty page 3 and have no constants. Page 4 starts at 256,
// so token 5 is 261 and this one is 262.
inline constexpr qint64 CalendarAllDayEvent = 262;
inline constexpr qint64 CalendarAttendees = 263;
inline constexpr qint64 CalendarAttendee = 264;
inline constexpr qint64 CalendarAttendeeEmail = 265;
inline constexpr qint64 CalendarAttendeeName = 266;
inline constexpr qint64 CalendarBody = 267;
inline constexpr qint64 CalendarBodyTruncated = 268;
inline constexpr qint64 CalendarBusyStatus = 269;
inline constexpr qint64 CalendarCategories = 270;
inline constexpr qint64 CalendarCategory = 271;
inline constexpr qint64 CalendarCompressedRTF = 272;
inline constexpr qint64 CalendarDTStamp = 273;
inline constexpr qint64 CalendarEndTime = 274;
inline constexpr qint64 CalendarException = 275;
// Both orders occur on this page: Attendees (263) and Categories (270) precede their singular, but
// Exception (275) precedes Exceptions. Take the number from the constant, not from a neighbour.
inline constexpr qint64 CalendarExceptions = 276;
inline constexpr qint64 CalendarExceptionDeleted = 277;
// An exception's start time has its own tag, 278, distinct from CalendarStartTime, 295.
inline constexpr qint64 CalendarExceptionStartTime = 278;
inline constexpr qint64 CalendarLocation = 279;
inline constexpr qint64 CalendarMeetingStatus = 280;
inline constexpr qint64 CalendarOrganizerEmail = 281;
inline constexpr qint64 CalendarOrganizerName = 282;
inline constexpr qint64 CalendarRecurrence = 283;
inline constexpr qint64 CalendarRecurrenceType = 284;
inline constexpr qint64 CalendarRecurrenceUntil = 285;
inline constexpr qint64 CalendarRecurrenceOccurrences = 286;
inline constexpr qint64 CalendarRecurrenceInterval = 287;
inline constexpr qint64 CalendarRecurrenceDayOfWeek = 288;
inline constexpr qint64 CalendarRecurrenceDayOfMonth = 289;
inline constexpr qint64 CalendarRecurrenceWeekOfMonth = 290;
inline constexpr qint64 CalendarRecurrenceMonthOfYear = 291;
inline constexpr qint64 CalendarReminder = 292;
inline constexpr qint64 CalendarSensitivity = 293;
inline constexpr qint64 CalendarSubject = 294;
inline constexpr qint64 CalendarStartTime = 295;
inline constexpr qint64 CalendarUID = 296;
inline constexpr qint64 CalendarAttendeeStatus = 297;
inline constexpr qint64 CalendarAttendeeType = 298;
// The numbers jump from 298 to 307, so tokens 43 to 50 have no constant here. This is token 51 and
// therefore entry 46 of the page list; the list needs an entry for each skipped token to keep the
// later names in place.
inline constexpr qint64 CalendarDisallowNewTimeProposal = 307;
inline constexpr qint64 CalendarResponseRequested = 308;
inline constexpr qint64 CalendarAppointmentReplyTime = 309;
inline constexpr qint64 CalendarResponseType = 310;
// CalendarType, IsLeapMonth and FirstDayOfWeek are consecutive here (311 to 313) and on the Task
// page (612 to 614). On the Email2 page they are 1423, 1424 and 1426, with AccountId in between.
inline constexpr qint64 CalendarCalendarType = 311;
inline constexpr qint64 CalendarIsLeapMonth = 312;
inline constexpr qint64 CalendarFirstDayOfWeek = 313;
inline constexpr qint64 CalendarOnlineMeetingConfLink = 314;
inline constexpr qint64 CalendarOnlineMeetingExternalLink = 315;
// Token 60 of page 4 (316 - 256). CalendarUID, 296, is a different tag despite the similar name.
inline constexpr qint64 CalendarClientUid = 316;

// Page 5: Move
inline constexpr qint64 MoveMoveItems = 325;
// Page 5 starts at 320, so token 6 is 326. The first Move is the page and the second the element;
// the plural-like MoveMoveItems is 325.
inline constexpr qint64 MoveMove = 326;
inline constexpr qint64 MoveSrcMsgId = 327;
inline constexpr qint64 MoveSrcFldId = 328;
inline constexpr qint64 MoveDstFldId = 329;
inline constexpr qint64 MoveResponse = 330;
inline constexpr qint64 MoveStatus = 331;
// The two destination ids are not adjacent: DstFldId is 329, and this one follows Response and
// Status at 332. The Items page has its own DstFldId, 1303.
inline constexpr qint64 MoveDstMsgId = 332;

// Page 6: GIE
inline constexpr qint64 GIEGetItemEstimate = 389;
// Page 6 starts at 384. Version also recurs across pages: 17 for Sync, 390 here, 472 for Folder,
// 525 for MReq and 1295 for Items.
inline constexpr qint64 GIEVersion = 390;
inline constexpr qint64 GIECollections = 391;
inline constexpr qint64 GIECollection = 392;
inline constexpr qint64 GIEClass = 393;
inline constexpr qint64 GIECollectionId = 394;
inline constexpr qint64 GIEDateTime = 395;
inline constexpr qint64 GIEEstimate = 396;
inline constexpr qint64 GIEResponse = 397;
inline constexpr qint64 GIEStatus = 398;

// Page 7: Folder
inline constexpr qint64 FolderFolders = 453;
// Page 7 starts at 448, so this is token 6. The page prefix and the element name are the same
// word; PingFolder, 842, is another tag.
inline constexpr qint64 FolderFolder = 454;
inline constexpr qint64 FolderDisplayName = 455;
inline constexpr qint64 FolderServerId = 456;
inline constexpr qint64 FolderParentId = 457;
inline constexpr qint64 FolderType = 458;
inline constexpr qint64 FolderResponse = 459;
inline constexpr qint64 FolderStatus = 460;
inline constexpr qint64 FolderContentClass = 461;
inline constexpr qint64 FolderChanges = 462;
inline constexpr qint64 FolderAdd = 463;
// The leading Folder is only the page prefix, so this is the element Delete. The element
// FolderDelete is FolderFolderDelete, 468. FolderUpdate (465) and FolderFolderUpdate (469) differ
// in the same way, and using the shorter name by mistake would still compile.
inline constexpr qint64 FolderDelete = 464;
inline constexpr qint64 FolderUpdate = 465;
inline constexpr qint64 FolderSyncKey = 466;
inline constexpr qint64 FolderFolderCreate = 467;
inline constexpr qint64 FolderFolderDelete = 468;
inline constexpr qint64 FolderFolderUpdate = 469;
inline constexpr qint64 FolderFolderSync = 470;
inline constexpr qint64 FolderCount = 471;
inline constexpr qint64 FolderVersion = 472;

// Page 8: MReq
inline constexpr qint64 MReqCalendarId = 517;
// Page 8 starts at 512. CollectionId is 518 here, but 18 for Sync and 394 for GIE.
inline constexpr qint64 MReqCollectionId = 518;
inline constexpr qint64 MReqMeetingResponse = 519;
inline constexpr qint64 MReqRequestId = 520;
inline constexpr qint64 MReqRequest = 521;
inline constexpr qint64 MReqResult = 522;
inline constexpr qint64 MReqStatus = 523;
inline constexpr qint64 MReqUserResponse = 524;
inline constexpr qint64 MReqVersion = 525;
inline constexpr qint64 MReqInstanceId = 526;
// 527 has no constant: InstanceId is token 14 and this is token 16 (528 - 512). It is entry 11 of
// the page list, so entry 10 has to be present to keep it there.
inline constexpr qint64 MReqProposedStartTime = 528;
inline constexpr qint64 MReqProposedEndTime = 529;
inline constexpr qint64 MReqSendResponse = 530;

// Page 9: Task
inline constexpr qint64 TaskBody = 581;
inline constexpr qint64 TaskBodySize = 582;
inline constexpr qint64 TaskBodyTruncated = 583;
inline constexpr qint64 TaskCategories = 584;
inline constexpr qint64 TaskCategory = 585;
inline constexpr qint64 TaskComplete = 586;
inline constexpr qint64 TaskDateCompleted = 587;
inline constexpr qint64 TaskDueDate = 588;
// The UTC form directly follows the plain one, 588 and 589, and StartDate and UTCStartDate repeat
// that at 606 and 607. They are separate elements, not two spellings of one.
inline constexpr qint64 TaskUTCDueDate = 589;
inline constexpr qint64 TaskImportance = 590;
inline constexpr qint64 TaskRecurrence = 591;
inline constexpr qint64 TaskRecurrenceType = 592;
// Email and Calendar have no RecurrenceStart constant. It pushes Until, Occurrences and Interval
// one place further from RecurrenceType than on those pages.
inline constexpr qint64 TaskRecurrenceStart = 593;
inline constexpr qint64 TaskRecurrenceUntil = 594;
inline constexpr qint64 TaskRecurrenceOccurrences = 595;
inline constexpr qint64 TaskRecurrenceInterval = 596;
// DayOfMonth precedes DayOfWeek on this page (597, 598), while Email (174, 173) and Calendar (289,
// 288) have them the other way round. Deriving these numbers by a fixed offset from another page
// would swap the two.
inline constexpr qint64 TaskRecurrenceDayOfMonth = 597;
inline constexpr qint64 TaskRecurrenceDayOfWeek = 598;
inline constexpr qint64 TaskRecurrenceWeekOfMonth = 599;
inline constexpr qint64 TaskRecurrenceMonthOfYear = 600;
inline constexpr qint64 TaskRecurrenceRegenerate = 601;
inline constexpr qint64 TaskRecurrenceDeadOccur = 602;
inline constexpr qint64 TaskReminderSet = 603;
inline constexpr qint64 TaskReminderTime = 604;
inline constexpr qint64 TaskSensitivity = 605;
inline constexpr qint64 TaskStartDate = 606;
inline constexpr qint64 TaskUTCStartDate = 607;
inline constexpr qint64 TaskSubject = 608;
inline constexpr qint64 TaskCompressedRTF = 609;
inline constexpr qint64 TaskOrdinalDate = 610;
inline constexpr qint64 TaskSubOrdinalDate = 611;
inline constexpr qint64 TaskCalendarType = 612;
inline constexpr qint64 TaskIsLeapMonth = 613;
inline constexpr qint64 TaskFirstDayOfWeek = 614;

// Page 10: ResolveRecipients
inline constexpr qint64 ResolveRecipientsResolveRecipients = 645;
// Page 10 starts at 640. The page prefix equals the name of its first element, which gives the
// doubled constant for 645.
inline constexpr qint64 ResolveRecipientsResponse = 646;
inline constexpr qint64 ResolveRecipientsStatus = 647;
inline constexpr qint64 ResolveRecipientsType = 648;
inline constexpr qint64 ResolveRecipientsRecipient = 649;
inline constexpr qint64 ResolveRecipientsDisplayName = 650;
inline constexpr qint64 ResolveRecipientsEmailAddress = 651;
inline constexpr qint64 ResolveRecipientsCertificates = 652;
inline constexpr qint64 ResolveRecipientsCertificate = 653;
inline constexpr qint64 ResolveRecipientsMiniCertificate = 654;
inline constexpr qint64 ResolveRecipientsOptions = 655;
inline constexpr qint64 ResolveRecipientsTo = 656;
inline constexpr qint64 ResolveRecipientsCertificateRetrieval = 657;
inline constexpr qint64 ResolveRecipientsRecipientCount = 658;
inline constexpr qint64 ResolveRecipientsMaxCertificates = 659;
inline constexpr qint64 ResolveRecipientsMaxAmbiguousRecipients = 660;
inline constexpr qint64 ResolveRecipientsCertificateCount = 661;
inline constexpr qint64 ResolveRecipientsAvailability = 662;
inline constexpr qint64 ResolveRecipientsStartTime = 663;
inline constexpr qint64 ResolveRecipientsEndTime = 664;
inline constexpr qint64 ResolveRecipientsMergedFreeBusy = 665;
// Picture, MaxSize, Data and MaxPictures run from 666 to 669. The Search page has Picture, MaxSize
// and MaxPictures at 993 to 995 without a Data tag between them, so the offsets differ.
inline constexpr qint64 ResolveRecipientsPicture = 666;
inline constexpr qint64 ResolveRecipientsMaxSize = 667;
inline constexpr qint64 ResolveRecipientsData = 668;
inline constexpr qint64 ResolveRecipientsMaxPictures = 669;

// Page 11: Cert
inline constexpr qint64 CertValidateCert = 709;
// Page 11 starts at 704. Certificates and Certificate are 710 and 711 here, but 652 and 653 on the
// ResolveRecipients page.
inline constexpr qint64 CertCertificates = 710;
inline constexpr qint64 CertCertificate = 711;
inline constexpr qint64 CertCertificateChain = 712;
inline constexpr qint64 CertCheckCRL = 713;
inline constexpr qint64 CertStatus = 714;

// Page 12: Contacts2
inline constexpr qint64 Contacts2CustomerId = 773;
// Page 12 starts at 768. The 2 belongs to the page prefix Contacts2, so these tags are separate
// from page 1 rather than second values of its elements.
inline constexpr qint64 Contacts2GovernmentId = 774;
inline constexpr qint64 Contacts2IMAddress = 775;
// The final 2 is part of the element name here. The first address has no digit (775), followed by
// 2 and 3 at 776 and 777, whereas the Contacts page does number its first one, Email1Address.
inline constexpr qint64 Contacts2IMAddress2 = 776;
inline constexpr qint64 Contacts2IMAddress3 = 777;
inline constexpr qint64 Contacts2ManagerName = 778;
inline constexpr qint64 Contacts2CompanyMainPhone = 779;
inline constexpr qint64 Contacts2AccountName = 780;
inline constexpr qint64 Contacts2NickName = 781;
inline constexpr qint64 Contacts2MMS = 782;

// Page 13: Ping
inline constexpr qint64 PingPing = 837;
inline constexpr qint64 PingAutdState = 838;
inline constexpr qint64 PingStatus = 839;
inline constexpr qint64 PingHeartbeatInterval = 840;
// Page 13 starts at 832, and Folders and Folder are tokens 9 and 10 (841, 842). FolderFolders and
// FolderFolder, 453 and 454, belong to page 7.
inline constexpr qint64 PingFolders = 841;
inline constexpr qint64 PingFolder = 842;
inline constexpr qint64 PingId = 843;
inline constexpr qint64 PingClass = 844;
inline constexpr qint64 PingMaxFolders = 845;

// Page 14: Provision
inline constexpr qint64 ProvisionProvision = 901;
// Page 14 starts at 896. Its constants run from 901 to 955 without a gap, so a list index is the
// number minus 901: ProvisionPolicy, 903, is entry 2.
inline constexpr qint64 ProvisionPolicies = 902;
inline constexpr qint64 ProvisionPolicy = 903;
inline constexpr qint64 ProvisionPolicyType = 904;
inline constexpr qint64 ProvisionPolicyKey = 905;
inline constexpr qint64 ProvisionData = 906;
inline constexpr qint64 ProvisionStatus = 907;
inline constexpr qint64 ProvisionRemoteWipe = 908;
inline constexpr qint64 ProvisionEASProvisionDoc = 909;
inline constexpr qint64 ProvisionDevicePasswordEnabled = 910;
inline constexpr qint64 ProvisionAlphanumericDevicePasswordRequired = 911;
// DeviceEncryptionEnabled (912) and RequireDeviceEncryption (925) are two elements with similar
// names; keep their values apart when reading a policy.
inline constexpr qint64 ProvisionDeviceEncryptionEnabled = 912;
inline constexpr qint64 ProvisionPasswordRecoveryEnabled = 913;
inline constexpr qint64 ProvisionDocumentBrowseEnabled = 914;
inline constexpr qint64 ProvisionAttachmentsEnabled = 915;
inline constexpr qint64 ProvisionMinDevicePasswordLength = 916;
inline constexpr qint64 ProvisionMaxInactivityTimeDeviceLock = 917;
inline constexpr qint64 ProvisionMaxDevicePasswordFailedAttempts = 918;
inline constexpr qint64 ProvisionMaxAttachmentSize = 919;
inline constexpr qint64 ProvisionAllowSimpleDevicePassword = 920;
inline constexpr qint64 ProvisionDevicePasswordExpiration = 921;
inline constexpr qint64 ProvisionDevicePasswordHistory = 922;
inline constexpr qint64 ProvisionAllowStorageCard = 923;
inline constexpr qint64 ProvisionAllowCamera = 924;
inline constexpr qint64 ProvisionRequireDeviceEncryption = 925;
inline constexpr qint64 ProvisionAllowUnsignedApplications = 926;
inline constexpr qint64 ProvisionAllowUnsignedInstallationPackages = 927;
inline constexpr qint64 ProvisionMinDevicePasswordComplexCharacters = 928;
inline constexpr qint64 ProvisionAllowWiFi = 929;
inline constexpr qint64 ProvisionAllowTextMessaging = 930;
inline constexpr qint64 ProvisionAllowPOPIMAPEmail = 931;
inline constexpr qint64 ProvisionAllowBluetooth = 932;
inline constexpr qint64 ProvisionAllowIrDA = 933;
inline constexpr qint64 ProvisionRequireManualSyncWhenRoaming = 934;
inline constexpr qint64 ProvisionAllowDesktopSync = 935;
inline constexpr qint64 ProvisionMaxCalendarAgeFilter = 936;
inline constexpr qint64 ProvisionAllowHTMLEmail = 937;
inline constexpr qint64 ProvisionMaxEmailAgeFilter = 938;
inline constexpr qint64 ProvisionMaxEmailBodyTruncationSize = 939;
// Differs from 939 only by HTML in the name, and each body form has its own size limit tag.
inline constexpr qint64 ProvisionMaxEmailHTMLBodyTruncationSize = 940;
inline constexpr qint64 ProvisionRequireSignedSMIMEMessages = 941;
inline constexpr qint64 ProvisionRequireEncryptedSMIMEMessages = 942;
inline constexpr qint64 ProvisionRequireSignedSMIMEAlgorithm = 943;
// The wording shifts within this group: Encrypted for the messages (942), Encryption for the
// algorithm (944). The signed counterparts, 941 and 943, keep the same word.
inline constexpr qint64 ProvisionRequireEncryptionSMIMEAlgorithm = 944;
inline constexpr qint64 ProvisionAllowSMIMEEncryptionAlgorithmNegotiation = 945;
inline constexpr qint64 ProvisionAllowSMIMESoftCerts = 946;
inline constexpr qint64 ProvisionAllowBrowser = 947;
inline constexpr qint64 ProvisionAllowConsumerEmail = 948;
inline constexpr qint64 ProvisionAllowRemoteDesktop = 949;
inline constexpr qint64 ProvisionAllowInternetSharing = 950;
inline constexpr qint64 ProvisionUnapprovedInROMApplicationList = 951;
inline constexpr qint64 ProvisionApplicationName = 952;
inline constexpr qint64 ProvisionApprovedApplicationList = 953;
inline constexpr qint64 ProvisionHash = 954;
// Token 59 of page 14 (955 - 896). ProvisionRemoteWipe, 908, is a separate tag, so a test for one
// does not cover the other.
inline constexpr qint64 ProvisionAccountOnlyRemoteWipe = 955;

// Page 15: Search
inline constexpr qint64 SearchSearch = 965;
// 966 has no constant: SearchSearch is token 5 and this is token 7 (967 - 960), which makes it
// entry 2 of the page list.
inline constexpr qint64 SearchStore = 967;
inline constexpr qint64 SearchName = 968;
inline constexpr qint64 SearchQuery = 969;
inline constexpr qint64 SearchOptions = 970;
inline constexpr qint64 SearchRange = 971;
inline constexpr qint64 SearchStatus = 972;
inline constexpr qint64 SearchResponse = 973;
inline constexpr qint64 SearchResult = 974;
inline constexpr qint64 SearchProperties = 975;
inline constexpr qint64 SearchTotal = 976;
inline constexpr qint64 SearchEqualTo = 977;
inline constexpr qint64 SearchValue = 978;
inline constexpr qint64 SearchAnd = 979;
inline constexpr qint64 SearchOr = 980;
inline constexpr qint64 SearchFreeText = 981;
// 982, token 22, has no constant, so this does not directly follow FreeText (981). The Find page
// has its own FreeText and DeepTraversal, 1611 and 1614.
inline constexpr qint64 SearchDeepTraversal = 983;
inline constexpr qint64 SearchLongId = 984;
inline constexpr qint64 SearchRebuildResults = 985;
// LessThan and GreaterThan are 986 and 987, well apart from EqualTo at 977, so the comparison tags
// do not form one range.
inline constexpr qint64 SearchLessThan = 986;
inline constexpr qint64 SearchGreaterThan = 987;
inline constexpr qint64 SearchSchema = 988;
inline constexpr qint64 SearchSupported = 989;
inline constexpr qint64 SearchUserName = 990;
inline constexpr qint64 SearchPassword = 991;
inline constexpr qint64 SearchConversationId = 992;
inline constexpr qint64 SearchPicture = 993;
inline constexpr qint64 SearchMaxSize = 994;
inline constexpr qint64 SearchMaxPictures = 995;

// Page 16: Gal
inline constexpr qint64 GalDisplayName = 1029;
// Page 16 starts at 1024. Several labels here also occur on the Contacts page with other numbers:
// FirstName is 1035 here and 95 there.
inline constexpr qint64 GalPhone = 1030;
inline constexpr qint64 GalOffice = 1031;
inline constexpr qint64 GalTitle = 1032;
inline constexpr qint64 GalCompany = 1033;
inline constexpr qint64 GalAlias = 1034;
inline constexpr qint64 GalFirstName = 1035;
inline constexpr qint64 GalLastName = 1036;
inline constexpr qint64 GalHomePhone = 1037;
inline constexpr qint64 GalMobilePhone = 1038;
inline constexpr qint64 GalEmailAddress = 1039;
inline constexpr qint64 GalPicture = 1040;
inline constexpr qint64 GalStatus = 1041;
inline constexpr qint64 GalData = 1042;

// Page 17: Base
inline constexpr qint64 BaseBodyPreference = 1093;
inline constexpr qint64 BaseType = 1094;
inline constexpr qint64 BaseTruncationSize = 1095;
inline constexpr qint64 BaseAllOrNone = 1096;
// 1097, token 9, has no constant, so Body is token 10 (1098 - 1088). The Contacts, Email, Calendar
// and Task pages each have a Body of their own: 73, 140, 267 and 581.
inline constexpr qint64 BaseBody = 1098;
inline constexpr qint64 BaseData = 1099;
inline constexpr qint64 BaseEstimatedDataSize = 1100;
inline constexpr qint64 BaseTruncated = 1101;
// Plural before singular, 1102 and 1103, the reverse of the Email page, where Attachment is 133
// and Attachments 134.
inline constexpr qint64 BaseAttachments = 1102;
inline constexpr qint64 BaseAttachment = 1103;
inline constexpr qint64 BaseDisplayName = 1104;
inline constexpr qint64 BaseFileReference = 1105;
inline constexpr qint64 BaseMethod = 1106;
inline constexpr qint64 BaseContentId = 1107;
inline constexpr qint64 BaseContentLocation = 1108;
inline constexpr qint64 BaseIsInline = 1109;
inline constexpr qint64 BaseNativeBodyType = 1110;
inline constexpr qint64 BaseContentType = 1111;
inline constexpr qint64 BasePreview = 1112;
// BodyPartPreference and BodyPart, 1113 and 1114, are distinct from BodyPreference (1093) and Body
// (1098).
inline constexpr qint64 BaseBodyPartPreference = 1113;
inline constexpr qint64 BaseBodyPart = 1114;
inline constexpr qint64 BaseStatus = 1115;
inline constexpr qint64 BaseAdd = 1116;
inline constexpr qint64 BaseDelete = 1117;
inline constexpr qint64 BaseClientId = 1118;
inline constexpr qint64 BaseContent = 1119;
inline constexpr qint64 BaseLocation = 1120;
inline constexpr qint64 BaseAnnotation = 1121;
inline constexpr qint64 BaseStreet = 1122;
inline constexpr qint64 BaseCity = 1123;
inline constexpr qint64 BaseState = 1124;
inline constexpr qint64 BaseCountry = 1125;
inline constexpr qint64 BasePostalCode = 1126;
inline constexpr qint64 BaseLatitude = 1127;
inline constexpr qint64 BaseLongitude = 1128;
inline constexpr qint64 BaseAccuracy = 1129;
inline constexpr qint64 BaseAltitude = 1130;
// Accuracy (1129) comes before Altitude (1130) and this tag after it, so the two accuracy values
// are easily mixed up.
inline constexpr qint64 BaseAltitudeAccuracy = 1131;
inline constexpr qint64 BaseLocationUri = 1132;
inline constexpr qint64 BaseInstanceId = 1133;

// Page 18: Settings
inline constexpr qint64 SettingsSettings = 1157;
// Page 18 starts at 1152, so this is token 6; shifting 1158 right by six gives 18 again.
inline constexpr qint64 SettingsStatus = 1158;
inline constexpr qint64 SettingsGet = 1159;
inline constexpr qint64 SettingsSet = 1160;
inline constexpr qint64 SettingsOof = 1161;
inline constexpr qint64 SettingsOofState = 1162;
inline constexpr qint64 SettingsStartTime = 1163;
inline constexpr qint64 SettingsEndTime = 1164;
inline constexpr qint64 SettingsOofMessage = 1165;
inline constexpr qint64 SettingsAppliesToInternal = 1166;
// The three AppliesTo tags are 1166 to 1168. ExternalKnown and ExternalUnknown are separate
// elements, not two values of one.
inline constexpr qint64 SettingsAppliesToExternalKnown = 1167;
inline constexpr qint64 SettingsAppliesToExternalUnknown = 1168;
inline constexpr qint64 SettingsEnabled = 1169;
inline constexpr qint64 SettingsReplyMessage = 1170;
inline constexpr qint64 SettingsBodyType = 1171;
inline constexpr qint64 SettingsDevicePassword = 1172;
inline constexpr qint64 SettingsPassword = 1173;
inline constexpr qint64 SettingsDeviceInformation = 1174;
inline constexpr qint64 SettingsModel = 1175;
inline constexpr qint64 SettingsIMEI = 1176;
inline constexpr qint64 SettingsFriendlyName = 1177;
inline constexpr qint64 SettingsOS = 1178;
inline constexpr qint64 SettingsOSLanguage = 1179;
inline constexpr qint64 SettingsPhoneNumber = 1180;
inline constexpr qint64 SettingsUserInformation = 1181;
inline constexpr qint64 SettingsEmailAddresses = 1182;
inline constexpr qint64 SettingsSmtpAddress = 1183;
inline constexpr qint64 SettingsUserAgent = 1184;
inline constexpr qint64 SettingsEnableOutboundSMS = 1185;
inline constexpr qint64 SettingsMobileOperator = 1186;
// This is 1187; the plain SmtpAddress is 1183.
inline constexpr qint64 SettingsPrimarySmtpAddress = 1187;
inline constexpr qint64 SettingsAccounts = 1188;
inline constexpr qint64 SettingsAccount = 1189;
inline constexpr qint64 SettingsAccountId = 1190;
inline constexpr qint64 SettingsAccountName = 1191;
inline constexpr qint64 SettingsUserDisplayName = 1192;
inline constexpr qint64 SettingsSendDisabled = 1193;
// 1194, token 42, has no constant. This is token 43 (1195 - 1152) and entry 38 of the page list.
inline constexpr qint64 SettingsRightsManagementInformation = 1195;

// Page 19: Docs
inline constexpr qint64 DocsLinkId = 1221;
// Page 19 starts at 1216, and its constants run without a gap from 1221 to 1228, tokens 5 to 12.
inline constexpr qint64 DocsDisplayName = 1222;
inline constexpr qint64 DocsIsFolder = 1223;
inline constexpr qint64 DocsCreationDate = 1224;
inline constexpr qint64 DocsLastModifiedDate = 1225;
inline constexpr qint64 DocsIsHidden = 1226;
inline constexpr qint64 DocsContentLength = 1227;
inline constexpr qint64 DocsContentType = 1228;

// Page 20: Items
inline constexpr qint64 ItemsItemOperations = 1285;
// Page 20 starts at 1280. SyncFetch, 10, shares the label but is another tag.
inline constexpr qint64 ItemsFetch = 1286;
inline constexpr qint64 ItemsStore = 1287;
inline constexpr qint64 ItemsOptions = 1288;
inline constexpr qint64 ItemsRange = 1289;
inline constexpr qint64 ItemsTotal = 1290;
inline constexpr qint64 ItemsProperties = 1291;
inline constexpr qint64 ItemsData = 1292;
inline constexpr qint64 ItemsStatus = 1293;
inline constexpr qint64 ItemsResponse = 1294;
inline constexpr qint64 ItemsVersion = 1295;
inline constexpr qint64 ItemsSchema = 1296;
inline constexpr qint64 ItemsPart = 1297;
inline constexpr qint64 ItemsEmptyFolderContents = 1298;
inline constexpr qint64 ItemsDeleteSubFolders = 1299;
inline constexpr qint64 ItemsUserName = 1300;
inline constexpr qint64 ItemsPassword = 1301;
// Not the Move of page 5: that one is 326. This page also has a separate MoveAlways, 1305.
inline constexpr qint64 ItemsMove = 1302;
inline constexpr qint64 ItemsDstFldId = 1303;
inline constexpr qint64 ItemsConversationId = 1304;
inline constexpr qint64 ItemsMoveAlways = 1305;

// Page 21: Compose
inline constexpr qint64 ComposeSendMail = 1349;
inline constexpr qint64 ComposeSmartForward = 1350;
inline constexpr qint64 ComposeSmartReply = 1351;
inline constexpr qint64 ComposeSaveInSentItems = 1352;
inline constexpr qint64 ComposeReplaceMime = 1353;
// 1354, token 10, has no constant, so Source is token 11 (1355 - 1344) and entry 6 of the page
// list.
inline constexpr qint64 ComposeSource = 1355;
inline constexpr qint64 ComposeFolderId = 1356;
inline constexpr qint64 ComposeItemId = 1357;
inline constexpr qint64 ComposeLongId = 1358;
inline constexpr qint64 ComposeInstanceId = 1359;
inline constexpr qint64 ComposeMIME = 1360;
inline constexpr qint64 ComposeClientId = 1361;
inline constexpr qint64 ComposeStatus = 1362;
inline constexpr qint64 ComposeAccountId = 1363;
// A second gap on this page: 1364, token 20, has no constant. Forwardees is token 21, and the
// singular follows at 1366.
inline constexpr qint64 ComposeForwardees = 1365;
inline constexpr qint64 ComposeForwardee = 1366;
inline constexpr qint64 ComposeForwardeeName = 1367;
inline constexpr qint64 ComposeForwardeeEmail = 1368;

// Page 22: Email2
inline constexpr qint64 Email2UmCallerID = 1413;
// Page 22 starts at 1408. As with Contacts2, the 2 is part of the page prefix, and the Email
// constants of page 2 end at 191.
inline constexpr qint64 Email2UmUserNotes = 1414;
inline constexpr qint64 Email2UmAttDuration = 1415;
inline constexpr qint64 Email2UmAttOrder = 1416;
inline constexpr qint64 Email2ConversationId = 1417;
inline constexpr qint64 Email2ConversationIndex = 1418;
inline constexpr qint64 Email2LastVerbExecuted = 1419;
inline constexpr qint64 Email2LastVerbExecutionTime = 1420;
inline constexpr qint64 Email2ReceivedAsBcc = 1421;
inline constexpr qint64 Email2Sender = 1422;
inline constexpr qint64 Email2CalendarType = 1423;
inline constexpr qint64 Email2IsLeapMonth = 1424;
inline constexpr qint64 Email2AccountId = 1425;
inline constexpr qint64 Email2FirstDayOfWeek = 1426;
inline constexpr qint64 Email2MeetingMessageType = 1427;
// 1428, token 20, has no constant, so this is token 21 (1429 - 1408) and entry 16 of the page
// list.
inline constexpr qint64 Email2IsDraft = 1429;
inline constexpr qint64 Email2Bcc = 1430;
inline constexpr qint64 Email2Send = 1431;

// Page 24: Rights
inline constexpr qint64 RightsRightsManagementSupport = 1541;
// The numbers 1472 to 1535 belong to page 23, whose list is empty. Page 24 starts at 1536, so
// token 5 is 1541 and this is 1542.
inline constexpr qint64 RightsRightsManagementTemplates = 1542;
inline constexpr qint64 RightsRightsManagementTemplate = 1543;
inline constexpr qint64 RightsRightsManagementLicense = 1544;
// The nine Allowed tags run from here to ProgrammaticAccessAllowed, 1545 to 1553. A new one cannot
// be slotted in beside them, as 1554 is already RMOwner.
inline constexpr qint64 RightsEditAllowed = 1545;
inline constexpr qint64 RightsReplyAllowed = 1546;
inline constexpr qint64 RightsReplyAllAllowed = 1547;
inline constexpr qint64 RightsForwardAllowed = 1548;
inline constexpr qint64 RightsModifyRecipientsAllowed = 1549;
inline constexpr qint64 RightsExtractAllowed = 1550;
inline constexpr qint64 RightsPrintAllowed = 1551;
inline constexpr qint64 RightsExportAllowed = 1552;
inline constexpr qint64 RightsProgrammaticAccessAllowed = 1553;
inline constexpr qint64 RightsRMOwner = 1554;
inline constexpr qint64 RightsContentExpiryDate = 1555;
inline constexpr qint64 RightsTemplateID = 1556;
inline constexpr qint64 RightsTemplateName = 1557;
inline constexpr qint64 RightsTemplateDescription = 1558;
// ContentOwner is 1559 and RMOwner 1554: two different owner tags on one page.
inline constexpr qint64 RightsContentOwner = 1559;
inline constexpr qint64 RightsRemoveRightsManagementDistribution = 1560;

// Page 25: Find
inline constexpr qint64 FindFind = 1605;
// Page 25 starts at 1600 and is the last page that kPageCount admits.
inline constexpr qint64 FindSearchId = 1606;
inline constexpr qint64 FindExecuteSearch = 1607;
inline constexpr qint64 FindMailBoxSearchCriterion = 1608;
inline constexpr qint64 FindQuery = 1609;
inline constexpr qint64 FindStatus = 1610;
inline constexpr qint64 FindFreeText = 1611;
inline constexpr qint64 FindOptions = 1612;
inline constexpr qint64 FindRange = 1613;
inline constexpr qint64 FindDeepTraversal = 1614;
// 1615 and 1616, tokens 15 and 16, have no constant. Response is token 17 (1617 - 1600) and entry
// 12 of the page list.
inline constexpr qint64 FindResponse = 1617;
inline constexpr qint64 FindResult = 1618;
inline constexpr qint64 FindProperties = 1619;
inline constexpr qint64 FindPreview = 1620;
inline constexpr qint64 FindHasAttachments = 1621;
inline constexpr qint64 FindTotal = 1622;
inline constexpr qint64 FindDisplayCc = 1623;
// The highest constant, token 24 of page 25. The page has room up to 1663; 1664 would need a
// larger kPageCount before isKnownTag could accept it.
inline constexpr qint64 FindDisplayBcc = 1624;
} // namespace astag
