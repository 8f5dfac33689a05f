// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One attribute of a tag: name and value as written and where the value stands.

#include <QString>
#include <QStringView>

class THtmlTag;

class THtmlAttribute
{
public:
    THtmlAttribute(QString AName, QString AValue);

    /// The value without its enclosing quotes; character references are not decoded.
    QString Value() const;
    /// Value without a copy; valid while the attribute lives.
    QStringView ValueView() const;
    /// The name as written, case preserved.
    const QString& Name() const { return FName; }
    THtmlTag* Owner() const { return FOwner; }
    /// 1-based position of the value's first character in the parsed text; 0 when empty.
    int InnerTextPos() const { return FInnerTextPos; }

private:
    friend class THtmlTag;
    friend class THtmlParser;

    QString FValue;
    QString FName;
    THtmlTag* FOwner = nullptr;
    int FInnerTextPos = 0;
    // When the value stands as it is in the parser's HTML, only where it is kept (FValue
    // stays empty): start index and length.
    qsizetype m_ValueStart = -1;
    qsizetype m_ValueLength = 0;
};
