// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Splits the text of a tag after its name into attributes: name, value as written (quotes
// removed) and the 1-based position of the value's first character in the parsed text.

#include <functional>

#include <QString>
#include <QStringView>

class THtmlAttributeReader
{
public:
    /// Receives each attribute the moment it is read; APos is 0 for an empty value.
    /// The views are valid during the call only; a value that stands in one piece in the
    /// text is a view of the text itself.
    using TOnAttribute = std::function<void(QStringView AName, QStringView AValue, int APos)>;

    /// Reads AText, whose first character stands at 1-based position AStartPos.
    void Read(QStringView AText, int AStartPos, const TOnAttribute& AOnAttribute);

private:
    // Kept between calls so that their memory is reused.
    QString m_Name;
    QString m_Value;
};
