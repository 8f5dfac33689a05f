// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/html/THtmlAttributeReader.h"

#include "core/html/TCharKind.h"

namespace {

// The reader's state while it walks one tag text.
struct ReaderState
{
    // References to the reader's m_Name and m_Value, so the text buffers carry over from one Read
    // to the next.
    QString& name;
    QString& value;
    QChar quote{};
    qsizetype valueStart = 0;
    bool valueInOnePiece = true; // the value text is AText from valueStart on
    bool nameStarted = false;
    bool expectValue = false;
    bool valueStarted = false;
    bool inQuote = false;
    // Set when blanks follow a name. If another name starts next, the first one had no value
    // ("checked disabled"); an '=' clears it, so "a = b" still reads b as the value of a.
    bool blankAfterName = false;

    void StartName(QChar c) { AppendChar(c, name, nameStarted); }

    // The value stays in one piece while each character's index equals valueStart plus the current
    // length. In x=ab"cd" the opening quote is skipped, so the value is copied as "abcd".
    void AddValue(QChar c, qsizetype index)
    {
        if (!valueStarted) {
            valueStart = index;
            valueInOnePiece = true;
        } else if (index != valueStart + value.size()) {
            valueInOnePiece = false;
        }
        AppendChar(c, value, valueStarted);
    }

    // quote and blankAfterName survive a Reset; the next opening quote overwrites quote.
    void Reset()
    {
        nameStarted = false;
        expectValue = false;
        valueStarted = false;
        inQuote = false;
    }
};

} // namespace

void THtmlAttributeReader::Read(QStringView AText, int AStartPos, const TOnAttribute& AOnAttribute)
{
    ReaderState s{m_Name, m_Value};
    // The position is AStartPos plus the value's offset. For example, a value at offset 4 of a
    // text starting at position 10 gets position 14.
    const auto yieldValue = [&] {
        const QStringView value =
            s.valueInOnePiece ? AText.mid(s.valueStart, s.value.size()) : QStringView(s.value);
        AOnAttribute(s.name, value, AStartPos + int(s.valueStart));
    };
    const auto yieldBare = [&] { AOnAttribute(s.name, QStringView(), 0); };

    for (qsizetype i = 0; i < AText.size(); ++i) {
        const QChar c = AText[i];
        switch (GetCharKind(c)) {
        case ckOther:
            if (s.blankAfterName) {
                yieldBare();
                s.Reset();
                s.StartName(c);
            } else if (s.expectValue) {
                s.AddValue(c, i);
            } else if (s.valueStarted) {
                yieldValue();
                s.Reset();
                s.StartName(c);
            } else {
                s.StartName(c);
            }
            s.blankAfterName = false;
            break;
        case ckQuote:
            // A matching closing quote ends the value. An empty pair, as in a="", is emitted at
            // once as a name with no value and position 0.
            if (s.expectValue && s.inQuote && c == s.quote) {
                if (!s.valueStarted) {
                    yieldBare();
                }
                s.inQuote = false;
                s.expectValue = false;
            } else if (s.expectValue && s.inQuote) {
                s.AddValue(c, i);
            } else if (s.expectValue) {
                s.quote = c;
                s.inQuote = true;
            } else {
                // A quote where no value is expected discards the name being read.
                s.Reset();
            }
            s.blankAfterName = false;
            break;
        case ckEquals:
            // An '=' inside a value is kept as value text, so href=a=b gives the value "a=b".
            if (s.inQuote || s.valueStarted) {
                s.AddValue(c, i);
            } else {
                // An '=' with no name before it opens no value.
                s.expectValue = s.nameStarted;
                s.nameStarted = false;
                s.valueStarted = false;
            }
            s.blankAfterName = false;
            break;
        case ckSpace:
            if (s.inQuote) {
                s.AddValue(c, i);
            } else if (s.valueStarted) {
                yieldValue();
                s.Reset();
            } else if (s.nameStarted) {
                s.blankAfterName = true;
            }
            break;
        }
    }
    // Emits whatever is still pending at the end of the text. A trailing "a=" has neither flag set
    // and emits nothing.
    if (s.valueStarted) {
        yieldValue();
    } else if (s.nameStarted) {
        yieldBare();
    }
}
