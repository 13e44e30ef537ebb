// The RightsManagement page (24): the licence of a protected mail (Sync, Search and ItemOperations
// replies) and the list of rights-management templates (Settings reply). RightsMgmtParser reads
// either one, by the tag it is called with; the others are compound-element parsers, called with
// their own element's tag.
#pragma once

#include "activesync/elements/ElementParser.h"

#include <QtCore/QList>

// RightsManagementLicense (24, 0x08). The flags are plain booleans: a right the licence does not
// name is denied.
class RightsMgmtLic : public ElementParser {
public:
    using ElementParser::ElementParser;
    // A licence holding only its content owner.
    explicit RightsMgmtLic(const QString& contentOwnerName);
    void parseElement(qint64 tag) override;

    bool editAllowed = false;
    bool replyAllowed = false;
    bool replyAllAllowed = false;
    bool forwardAllowed = false;
    bool modifyRecipientsAllowed = false;
    bool extractAllowed = false;
    bool printAllowed = false;
    bool exportAllowed = false;
    bool programmaticAccessAllowed = false;
    bool owner = false;
    std::optional<fnd::Date> contentExpiryDate;
    QString templateID;
    QString templateName;
    QString templateDescription;
    QString contentOwner;
};

// RightsManagementTemplate (24, 0x07).
class RightsMgmtTemplate : public ElementParser {
public:
    using ElementParser::ElementParser;
    void parseElement(qint64 tag) override;

    QString templateID;
    QString templateName;
    QString templateDescription;
};

// RightsManagementTemplates (24, 0x06): the templates in reply order.
class RightsMgmtTemplates : public ElementParser {
public:
    using ElementParser::ElementParser;
    void parseElement(qint64 tag) override;

    QList<std::shared_ptr<RightsMgmtTemplate>> rightsMngmtTemplate;
};

// Called with RightsManagementTemplates or RightsManagementLicense; any other tag is skipped. A
// repeated element replaces the earlier parser.
class RightsMgmtParser : public ElementParser {
public:
    using ElementParser::ElementParser;
    void parseElement(qint64 tag) override;

    std::shared_ptr<RightsMgmtTemplates> rightsMgmtTemplates;
    std::shared_ptr<RightsMgmtLic> rightsMgmtLic;
};
