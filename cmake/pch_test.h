// Headers used by most test translation units on top of the core set; compiled once per build.
// Only headers whose content does not depend on which Qt modules a test links (QtTest does).
#pragma once

#include "pch_core.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QBrush>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QTransform>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>
#include <thread>
