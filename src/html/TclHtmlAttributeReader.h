#pragma once

// Splits the text of a tag after its name into attributes: name, value as written (quotes
// removed) and the 1-based position of the value's first character in the parsed text.

#include <functional>

#include <QString>
#include <QStringView>

class TclHtmlAttributeReader
{
public:
    /// Receives each attribute the moment it is read; APos is 0 for an empty value.
    using TclOnAttribute =
        std::function<void(const QString& AName, const QString& AValue, int APos)>;

    /// Reads AText, whose first character stands at 1-based position AStartPos.
    static void Read(QStringView AText, int AStartPos, const TclOnAttribute& AOnAttribute);
};
