#include "activesync/elements/RightsMgmtParser.h"

#include "activesync/elements/ElementParserSupport.h"
#include "activesync/wbxml/Tags.h"

RightsMgmtLic::RightsMgmtLic(const QString& contentOwnerName)
    : contentOwner(contentOwnerName) {}

void RightsMgmtLic::parseElement(qint64 tag) {
    qint64 child = 0;
    while (nextTagReturnTag(tag, &child) != Parser::kEnd) {
        switch (child) {
        case astag::RightsEditAllowed:
            editAllowed = getBoolValue();
            break;
        case astag::RightsReplyAllowed:
            replyAllowed = getBoolValue();
            break;
        case astag::RightsReplyAllAllowed:
            replyAllAllowed = getBoolValue();
            break;
        case astag::RightsForwardAllowed:
            forwardAllowed = getBoolValue();
            break;
        case astag::RightsModifyRecipientsAllowed:
            modifyRecipientsAllowed = getBoolValue();
            break;
        case astag::RightsExtractAllowed:
            extractAllowed = getBoolValue();
            break;
        case astag::RightsPrintAllowed:
            printAllowed = getBoolValue();
            break;
        case astag::RightsExportAllowed:
            exportAllowed = getBoolValue();
            break;
        case astag::RightsProgrammaticAccessAllowed:
            programmaticAccessAllowed = getBoolValue();
            break;
        case astag::RightsRMOwner:
            owner = getBoolValue();
            break;
        case astag::RightsContentExpiryDate:
            contentExpiryDate = getDateValue();
            break;
        case astag::RightsTemplateID:
            templateID = getStringValue();
            break;
        case astag::RightsTemplateName:
            templateName = getStringValue();
            break;
        case astag::RightsTemplateDescription:
            templateDescription = getStringValue();
            break;
        case astag::RightsContentOwner:
            contentOwner = getStringValue();
            break;
        default:
            skipTag();
            break;
        }
    }
}

void RightsMgmtTemplate::parseElement(qint64 tag) {
    qint64 child = 0;
    while (nextTagReturnTag(tag, &child) != Parser::kEnd) {
        switch (child) {
        case astag::RightsTemplateID:
            templateID = getStringValue();
            break;
        case astag::RightsTemplateName:
            templateName = getStringValue();
            break;
        case astag::RightsTemplateDescription:
            templateDescription = getStringValue();
            break;
        default:
            skipTag();
            break;
        }
    }
}

void RightsMgmtTemplates::parseElement(qint64 tag) {
    ElementParserSupport::readList(*this, tag, astag::RightsRightsManagementTemplate, [this] {
        auto item = std::make_shared<RightsMgmtTemplate>();
        copyParser(*item);
        item->parseElement(astag::RightsRightsManagementTemplate);
        rightsMngmtTemplate.append(item);
    });
}

void RightsMgmtParser::parseElement(qint64 tag) {
    switch (tag) {
    case astag::RightsRightsManagementTemplates:
        ElementParserSupport::setAndFill(*this, rightsMgmtTemplates, tag);
        break;
    case astag::RightsRightsManagementLicense:
        ElementParserSupport::setAndFill(*this, rightsMgmtLic, tag);
        break;
    default:
        skipTag();
        break;
    }
}
