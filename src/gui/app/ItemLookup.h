#pragma once

// How a result panel's controls find each other: every control of panel N is named by
// its stem plus N ("ItemCopyButton7"), and siblings are looked up by name among the
// children of the clicked control's panel.

#include <stdexcept>

#include <QObject>
#include <QString>

/// Raised when a control name carries no number after its stem, or a sibling is missing.
class ItemLookupError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// N from `control`'s object name: the text after the first occurrence of `stem`, read as
/// a decimal integer. Raises ItemLookupError when that text is not a number.
int ItemNumber(const QObject& control, const QString& stem);

/// The child of `control`'s parent named stem + N (N written in decimal); raises
/// ItemLookupError when there is no such child or it is not a T.
template <typename T> T& ItemSibling(const QObject& control, const QString& stem, int n)
{
    const QString name = stem + QString::number(n);
    T* sibling = nullptr;
    if (const QObject* panel = control.parent()) {
        sibling = panel->findChild<T*>(name, Qt::FindDirectChildrenOnly);
    }
    if (!sibling) {
        throw ItemLookupError(QStringLiteral("找不到控件 %1").arg(name).toStdString());
    }
    return *sibling;
}
