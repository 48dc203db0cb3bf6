#include "qtdrawndialog.h"

#include <QDir>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace {

bool visible(const QObject *object)
{
    return object && object->property("visible").toBool();
}

// The title may quote a device name, which Qt's label would take for rich text when it holds
// a tag: it is shown as written.
void showTitlePlain(QObject *shown)
{
    const QString title = shown->property("title").toString();
    for (QQuickItem *item : shown->findChildren<QQuickItem *>())
        if (item->inherits("QQuickText") && item->property("text").toString() == title)
            item->setProperty("textFormat", 0); // Text.PlainText
}

void focusAndSelect(QQuickItem *field)
{
    field->forceActiveFocus(Qt::PopupFocusReason);
    QMetaObject::invokeMethod(field, "selectAll");
}

// Qt hands the keyboard to the file list when the dialog opens, and again once the list
// has read the folder and highlights the proposed file; the name field takes it back until
// the user moves it (a click, Tab) or the dialog closes.
class NameFocusKeeper : public QObject
{
    Q_OBJECT
public:
    NameFocusKeeper(QQuickWindow *window, QObject *dialog, QQuickItem *field, QQuickItem *list)
        : QObject(dialog), m_window(window), m_dialog(dialog), m_field(field), m_list(list)
    {
        window->installEventFilter(this);
        connect(window, &QQuickWindow::activeFocusItemChanged, this, &NameFocusKeeper::focusMoved);
        connect(dialog, SIGNAL(visibleChanged()), this, SLOT(closed()));
    }
    ~NameFocusKeeper() override
    {
        if (m_window)
            m_window->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const auto *key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent *>(event) : nullptr;
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin
            || (key && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)))
            deleteLater();
        return QObject::eventFilter(watched, event);
    }

private slots:
    void focusMoved()
    {
        QQuickItem *focused = m_window ? m_window->activeFocusItem() : nullptr;
        if (m_field && m_list && focused && (focused == m_list || m_list->isAncestorOf(focused)))
            focusAndSelect(m_field);
    }
    void closed()
    {
        if (!visible(m_dialog))
            deleteLater();
    }

private:
    QPointer<QQuickWindow> m_window;
    QPointer<QObject> m_dialog;
    QPointer<QQuickItem> m_field;
    QPointer<QQuickItem> m_list;
};

} // namespace

void QtDrawnDialog::setDialog(QObject *dialog)
{
    if (dialog == m_dialog)
        return;
    m_dialog = dialog;
    emit dialogChanged();
}

bool QtDrawnDialog::drawnByQt() const
{
    if (!m_dialog)
        return false;
    const QList<QObject *> helpers = m_dialog->findChildren<QObject *>();
    return std::any_of(helpers.begin(), helpers.end(), [](const QObject *child) {
        return QLatin1String(child->metaObject()->className()).startsWith(QLatin1String("QQuickPlatform"));
    });
}

// Qt's dialog is a popup of the window, made when first shown and kept for the next time.
QObject *QtDrawnDialog::shownDialog(QQuickWindow *window) const
{
    if (!window)
        return nullptr;
    const char *kind = m_dialog->inherits("QQuickFolderDialog") ? "QQuickFolderDialogImpl" : "QQuickFileDialogImpl";
    const QList<QObject *> popups = window->findChildren<QObject *>();
    const auto shown = std::find_if(popups.begin(), popups.end(),
                                    [kind](const QObject *popup) { return popup->inherits(kind) && visible(popup); });
    return shown == popups.end() ? nullptr : *shown;
}

void QtDrawnDialog::opened()
{
    if (!drawnByQt())
        return;
    auto *window = qobject_cast<QQuickWindow *>(m_dialog->property("parentWindow").value<QWindow *>());
    QObject *shown = shownDialog(window);
    if (!shown)
        return;
    takeOver(shown);
    showTitlePlain(shown);
    if (m_nameField) {
        // The proposal again, even when the name typed last time was never taken.
        m_nameField->setProperty("text", m_dialog->property("selectedFile").toUrl().fileName());
        focusAndSelect(m_nameField);
        delete shown->findChild<NameFocusKeeper *>(QString(), Qt::FindDirectChildrenOnly);
        if (m_fileList)
            new NameFocusKeeper(window, shown, m_nameField, m_fileList);
    } else if (m_shown->inherits("QQuickFolderDialogImpl")) {
        selectShownFolder();
    } else {
        selectHighlightedFile();
    }
}

void QtDrawnDialog::takeOver(QObject *shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    QQuickItem *field = shown->findChild<QQuickItem *>(QStringLiteral("fileNameTextField"));
    m_nameField = visible(field) ? field : nullptr;
    m_fileList = shown->findChild<QQuickItem *>(QStringLiteral("fileDialogListView"));
    if (m_nameField) {
        connect(m_nameField, SIGNAL(accepted()), this, SLOT(nameAccepted()));
    } else if (shown->inherits("QQuickFolderDialogImpl")) {
        connect(shown, SIGNAL(currentFolderChanged(QUrl)), this, SLOT(selectShownFolder()));
        connect(shown, SIGNAL(selectedFolderChanged(QUrl)), this, SLOT(selectShownFolder()));
    } else if (m_fileList) {
        // The list highlights its first file once it has read the folder.
        connect(m_fileList, SIGNAL(currentIndexChanged()), this, SLOT(selectHighlightedFile()));
        connect(m_fileList, SIGNAL(countChanged()), this, SLOT(selectHighlightedFile()));
        connect(shown, SIGNAL(selectedFileChanged(QUrl)), this, SLOT(selectHighlightedFile()));
    }
}

QUrl QtDrawnDialog::shownFolder() const
{
    const QObject *source = m_shown ? m_shown.data() : m_dialog.data();
    return source ? source->property("currentFolder").toUrl() : QUrl();
}

QUrl QtDrawnDialog::typedFile() const
{
    if (!m_nameField)
        return {};
    const QString name = m_nameField->property("text").toString();
    if (name.trimmed().isEmpty())
        return {};
    const QDir folder(shownFolder().toLocalFile());
    return QUrl::fromLocalFile(QDir::cleanPath(folder.absoluteFilePath(name)));
}

void QtDrawnDialog::nameAccepted()
{
    if (visible(m_shown) && !typedFile().isEmpty())
        emit nameEntered();
}

// Open needs a selected file; the one highlighted is the one meant.
void QtDrawnDialog::selectHighlightedFile()
{
    if (!visible(m_shown) || m_nameField || !m_fileList || !m_shown->property("selectedFile").toUrl().isEmpty())
        return;
    const auto *highlighted = m_fileList->property("currentItem").value<QQuickItem *>();
    const QUrl file = highlighted ? highlighted->property("file").toUrl() : QUrl();
    if (!file.isEmpty())
        m_shown->setProperty("selectedFile", file);
}

// Choose needs a selected folder, and a folder without subfolders offers none to select:
// the folder shown is then the one meant.
void QtDrawnDialog::selectShownFolder()
{
    if (visible(m_shown) && m_shown->property("selectedFolder").toUrl().isEmpty())
        m_shown->setProperty("selectedFolder", m_shown->property("currentFolder"));
}

#include "qtdrawndialog.moc"
