// A plain value record of an EWS folder.
#pragma once

#include <QtCore/QString>

struct EWSFolder {
    QString displayName;
    QString folderId;
    QString parentFolderId;
    QString folderClass;
    QString folderChangeKey;
};
