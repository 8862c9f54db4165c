// Administrator mode: the tree commands, the tree save and its reading back, the popup menus.
#include "CatalogueDb.h"
#include "TreeShape.h"

#include "support/RecordingEditPrompts.h"

#include "catalogue/uAddORG.h"
#include "catalogue/uAdminMenus.h"
#include "catalogue/uCaptionCheck.h"
#include "catalogue/uCatalogueTrees.h"
#include "catalogue/uNormativDOC.h"
#include "catalogue/uTreeEditor.h"
#include "database/uCodecs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>

namespace {

// A second connection to the same file, as the SQL console or an update import has.
class OtherConnection {
public:
    explicit OtherConnection(const QString& path) { sqlite3_open(path.toUtf8().constData(), &db_); }
    ~OtherConnection() { sqlite3_close(db_); }
    OtherConnection(const OtherConnection&) = delete;
    OtherConnection& operator=(const OtherConnection&) = delete;
    int Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

private:
    sqlite3* db_ = nullptr;
};

// Runs the event loop for ms milliseconds.
void RunEvents(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The visible caption editor on the tree's viewport, or null.
QLineEdit* OpenEditor(QTreeWidget* tree) {
    for (QLineEdit* e : tree->viewport()->findChildren<QLineEdit*>())
        if (!e->isHidden())
            return e;
    return nullptr;
}

// A stored row: Name and tag decoded; tag "NULL" when the column is NULL.
struct StoredRow {
    QString name;
    int imag, kode, stat, v;
    QString tag;
    bool operator==(const StoredRow&) const = default;
};

std::ostream& operator<<(std::ostream& os, const StoredRow& r) {
    return os << '{' << r.name.toStdString() << ',' << r.imag << ',' << r.kode << ',' << r.stat << ',' << r.v
              << ',' << r.tag.toStdString() << '}';
}

class EditingTest : public ::testing::Test {
protected:
    EditingTest() : db(dir.filePath(QStringLiteral("arch.db"))) {
        for (int i = 0; i < kTreeCount; ++i) {
            trees[i] = std::make_unique<QTreeWidget>();
            trees[i]->setObjectName(TreeName(i));
        }
        catalogue = std::make_unique<CatalogueTrees>(
            std::array<QTreeWidget*, kTreeCount>{trees[0].get(), trees[1].get(), trees[2].get(),
                                                 trees[3].get(), trees[4].get()},
            std::array<QWidget*, 4>{});
        editor = std::make_unique<TreeEditor>(*catalogue, db.Db(), prompts);
        editor->SetDialogs(&section, &document);
        editor->clipboardText = [this] { return clipboard; };
        // The dialogs are not shown: the test's answer stands for the user's.
        editor->showModal = [this](QDialog& d) {
            shownDialogs << d.windowTitle();
            return answer ? answer(d) : false;
        };
    }
    void Load(int tIndex = -1) {
        auto q = DBCrate(db.Db());
        catalogue->Lodi(*q, tIndex);
    }
    bool Save() { return editor->SaveTrees(); }
    std::vector<StoredRow> Rows(const QString& table) {
        auto q = DBCrate(db.Db());
        q->Add(QStringLiteral("SELECT Name, Imag, Kode, stat, v, ifnull(tag, 'NULL') AS tag FROM ") + table +
               QStringLiteral(" ORDER BY rowid;"));
        q->Open();
        std::vector<StoredRow> rows;
        for (; !q->Eof(); q->Next()) {
            const QString tag = q->FieldByName(QStringLiteral("tag"));
            rows.push_back({hextostr(q->FieldByName(QStringLiteral("Name"))),
                            q->FieldByName(QStringLiteral("Imag")).toInt(),
                            q->FieldByName(QStringLiteral("Kode")).toInt(),
                            q->FieldByName(QStringLiteral("stat")).toInt(),
                            q->FieldByName(QStringLiteral("v")).toInt(),
                            tag == QLatin1String("NULL") ? tag : hextostr(tag)});
        }
        return rows;
    }
    QString Shape(int tIndex) const { return TreeShape(trees[tIndex].get()); }
    QTreeWidgetItem* Add(int tIndex, QTreeWidgetItem* parent, const QString& caption, int image = 1,
                         int state = 1, const QString& tag = QString()) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(trees[tIndex].get());
        item->setText(0, caption);
        node::SetImage(item, image, catalogue->Icons(tIndex));
        node::SetState(item, state);
        if (!tag.isNull())
            node::SetTag(item, TTagRec{tag});
        return item;
    }
    void Select(int tIndex, QTreeWidgetItem* item) {
        trees[tIndex]->clearSelection();
        if (item) {
            trees[tIndex]->setCurrentItem(item);
            item->setSelected(true);
        }
    }
    QTreeWidgetItem* Top(int tIndex, int i) const { return trees[tIndex]->topLevelItem(i); }
    // The exhibition tree with the given nodes, on screen as administrator mode has it (menus owned by
    // owner).
    QTreeWidget* ShowFairForEditing(const QStringList& captions, QWidget& owner) {
        for (int i = 0; i < captions.size(); ++i)
            db.TreeRow(QStringLiteral("tvFair"), captions[i], 0, 0, i + 1);
        AttachAdminMenus(*editor, *catalogue, &owner);
        Load();
        QTreeWidget* tree = trees[2].get();
        tree->resize(300, 200);
        tree->show();
        return tree;
    }

    QTemporaryDir dir;
    CatalogueDb db;
    std::unique_ptr<QTreeWidget> trees[kTreeCount];
    std::unique_ptr<CatalogueTrees> catalogue;
    RecordingEditPrompts prompts;
    TfCatalogORG section;
    TfNormativDOC document;
    std::unique_ptr<TreeEditor> editor;
    QString clipboard;
    std::function<bool(QDialog&)> answer;
    QStringList shownDialogs;
};

const QString kCatalogue = QStringLiteral("tvCatalogORG");
const QString kDocs = QStringLiteral("tvNormativDOC");

TEST_F(EditingTest, SaveWritesRowsInLoadOrderAndReadsBackTheSameTrees) {
    Load();
    QTreeWidgetItem* a = Add(1, nullptr, QStringLiteral("A"), 0, -1, QStringLiteral("docs/a.htm"));
    Add(1, a, QStringLiteral("B \"новый\""), 0, -1, QStringLiteral("docs\\b.htm"));
    QTreeWidgetItem* c = Add(1, a, QStringLiteral("C"), 0, 3);
    Add(1, c, QStringLiteral("C1"), 0, 4, QStringLiteral("c1.htm"));
    Add(1, nullptr, QStringLiteral("D"), 0, 5, QStringLiteral("d.htm"));
    QTreeWidgetItem* city = Add(0, nullptr, QStringLiteral("Город"), 0, 12);
    Add(0, city, QStringLiteral("Папка"), 1, 0);   // stat 0: image 13 once read back
    Add(0, city, QStringLiteral("Раздел"), 1, 42); // a section keeps Imag 1 and stat 42
    Save();

    const QString e; // the end-of-children row
    const std::vector<StoredRow> docs = {
        {"A", 0, 2, -1, 1, "docs/a.htm"},
        {"B новый", 0, 0, -1, 1, "docs\\b.htm"},
        {"C", 0, 1, 3, 1, ""},
        {"C1", 0, 0, 4, 1, "c1.htm"},
        {e, 0, -1, 0, 1, "NULL"},
        {e, 0, -1, 0, 1, "NULL"},
        {"D", 0, 0, 5, 1, "d.htm"},
    };
    EXPECT_EQ(Rows(kDocs), docs);
    const std::vector<StoredRow> cat = {{"Город", 0, 2, 12, 1, ""},
                                        {"Папка", 1, 0, 0, 1, ""},
                                        {"Раздел", 1, 0, 42, 1, ""},
                                        {e, 0, -1, 0, 1, "NULL"}};
    EXPECT_EQ(Rows(kCatalogue), cat);

    Load();
    EXPECT_EQ(Shape(1), QStringLiteral("A(B новый,C(C1)) D"));
    EXPECT_EQ(node::Tag(Top(1, 0)->child(1)->child(0)).FTag, QStringLiteral("c1.htm"));
    EXPECT_EQ(node::Image(Top(0, 0)->child(0)), 13);
    EXPECT_EQ(node::Image(Top(0, 0)->child(1)), 1);
    EXPECT_EQ(node::State(Top(0, 0)->child(1)), 42);
}

TEST_F(EditingTest, EmptyTreeEmptiesItsTableAndLeftoversOfAnInterruptedSaveGo) {
    db.TreeRow(kDocs, QStringLiteral("Старый"), 0, 0, 1);
    Load();
    delete Top(1, 0);
    EXPECT_TRUE(Save());
    EXPECT_TRUE(Rows(kDocs).empty());
    // Rows of a save that stopped before its end carry v 0.
    db.Exec(
        QStringLiteral("INSERT INTO tvNormativDOC (Name, Imag, Kode, stat, v) VALUES ('41', 0, 0, 1, 0);"));
    WriteTreeTable(db.Db(), kDocs, SaveTreeLevel({{QStringLiteral("Новый"), 0, 1, QString(), 0, 0}}));
    EXPECT_EQ(Rows(kDocs), (std::vector<StoredRow>{{"Новый", 0, 0, 1, 1, ""}}));
}

TEST_F(EditingTest, ArticleTreeKeepsTheLargestMarkOfTheUpdate) {
    // Rows added by the article update carry the publisher's article numbers in v; the next update
    // asks for the articles after the largest.
    db.Exec(QStringLiteral("INSERT INTO tvINFO (Name, Imag, Kode, stat, v, tag) VALUES (?, 0, 0, -1, 57, ?), "
                           "(?, 0, 0, -1, 12, ?);"),
            {strtohex(QStringLiteral("Статья 57")), strtohex(QStringLiteral("info/57.htm")),
             strtohex(QStringLiteral("Статья 12")), strtohex(QStringLiteral("info/12.htm"))});
    Load();
    Top(3, 1)->setText(0, QStringLiteral("Статья 12, исправлено"));
    Save();
    const auto rows = Rows(QStringLiteral("tvINFO"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].name, QStringLiteral("Статья 12, исправлено"));
    for (const StoredRow& r : rows)
        EXPECT_EQ(r.v, 57);
}

TEST_F(EditingTest, FailingSaveKeepsEveryTableAsItWas) {
    db.TreeRow(kDocs, QStringLiteral("Старый"), 0, 0, 1, QStringLiteral("old.htm"));
    db.TreeRow(kDocs, QStringLiteral("Второй"), 0, 0, 2);
    Load();
    Add(1, nullptr, QStringLiteral("Сбой"));
    Add(4, nullptr, QStringLiteral("Рынок"));
    const QString fail = strtohex(QStringLiteral("Сбой"));
    db.Exec(QStringLiteral("CREATE TRIGGER fail BEFORE INSERT ON tvNormativDOC WHEN NEW.Name = '%1' "
                           "BEGIN SELECT RAISE(ABORT, 'disk full'); END;")
                .arg(fail));
    EXPECT_FALSE(Save());
    // The warning names the tree being written and the engine's cause.
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(
        prompts.shown[0].startsWith(QStringLiteral("Дерево «Нормативные документы» не сохранено: disk full")))
        << prompts.shown[0].toStdString();
    EXPECT_EQ(Shape(1), QStringLiteral("Старый Второй Сбой")); // the edits stay for the next try
    EXPECT_EQ(Rows(kDocs),
              (std::vector<StoredRow>{{"Старый", 0, 0, 1, 1, "old.htm"}, {"Второй", 0, 0, 2, 1, "NULL"}}));
    EXPECT_TRUE(Rows(QStringLiteral("tvStrRINOK")).empty());
    // The connection is left without a transaction: the next save goes through.
    db.Exec(QStringLiteral("DROP TRIGGER fail;"));
    EXPECT_TRUE(Save());
    EXPECT_EQ(Rows(kDocs).size(), 3u);
    EXPECT_EQ(Rows(QStringLiteral("tvStrRINOK")).size(), 1u);
}

TEST_F(EditingTest, TreeThatDidNotLoadIsNotSaved) {
    StandardCatalogueTree(db);
    db.TreeRow(kDocs, QStringLiteral("A"), 0, 0, 1);
    db.TreeRow(kDocs, QStringLiteral("B"), 0, QStringLiteral("x"), 1); // stops the loading
    db.TreeRow(QStringLiteral("tvINFO"), QStringLiteral("I"), 0, 0, 1);
    EXPECT_THROW(Load(), TreeLoadError);
    Save();
    EXPECT_EQ(Rows(kDocs).size(), 2u);
    EXPECT_EQ(Rows(QStringLiteral("tvINFO")).size(), 1u); // never loaded: untouched
    EXPECT_EQ(Rows(kCatalogue).size(), 7u);               // loaded whole: rewritten
}

TEST_F(EditingTest, AddSectionTakesTheClipboardAndTheDialogKeepsItsNumbers) {
    StandardCatalogueTree(db);
    Load();
    QTreeWidgetItem* city = Top(0, 0);
    Select(0, city);
    clipboard = QStringLiteral("Окна");
    QString seenName;
    answer = [&](QDialog&) {
        seenName = section.eName()->text();
        section.iKod()->setValue(31);
        section.iType()->setValue(1);
        return true;
    };
    editor->N2Click(0); // "Папку": under the selected locality
    EXPECT_EQ(seenName, QStringLiteral("Окна"));
    EXPECT_EQ(shownDialogs, QStringList{QStringLiteral("Раздел:")});
    ASSERT_EQ(city->childCount(), 3);
    QTreeWidgetItem* added = city->child(2);
    EXPECT_EQ(added->text(0), QStringLiteral("Окна"));
    EXPECT_EQ(node::State(added), 31);
    EXPECT_EQ(node::Image(added), 1);
    EXPECT_TRUE(added->isSelected());
    EXPECT_TRUE(added->flags() & Qt::ItemIsEditable);
    // Saved at once.
    EXPECT_EQ(Rows(kCatalogue)[3], (StoredRow{"Окна", 1, 0, 31, 1, ""}));

    clipboard = QStringLiteral("Двери");
    answer = [&](QDialog&) {
        seenName = section.eName()->text();
        return true; // the numbers as they were left
    };
    Select(0, city);
    editor->N2Click(1); // "Корень": at the top level although a node is selected
    EXPECT_EQ(seenName, QStringLiteral("Двери"));
    ASSERT_EQ(trees[0]->topLevelItemCount(), 3);
    EXPECT_EQ(node::State(Top(0, 2)), 31);

    answer = [&](QDialog&) { return false; }; // "Отмена"
    editor->N2Click(1);
    EXPECT_EQ(trees[0]->topLevelItemCount(), 3);
}

TEST_F(EditingTest, EditSectionFillsTheDialogFromTheNode) {
    StandardCatalogueTree(db);
    Load();
    QTreeWidgetItem* bricks = Top(0, 0)->child(0);
    Select(0, bricks);
    int seenKod = -1, seenType = -1;
    answer = [&](QDialog&) {
        seenKod = section.iKod()->value();
        seenType = section.iType()->value();
        EXPECT_EQ(section.eName()->text(), QStringLiteral("Кирпич и блоки"));
        section.eName()->setText(QStringLiteral("Кирпич"));
        section.iKod()->setValue(6);
        return true;
    };
    editor->N6Click();
    EXPECT_EQ(seenKod, 5);
    EXPECT_EQ(seenType, 1);
    EXPECT_EQ(bricks->text(0), QStringLiteral("Кирпич"));
    EXPECT_EQ(node::State(bricks), 6);
}

TEST_F(EditingTest, DeleteAsksWithTheCaptionAndTakesTheDescendantsOutAtTheNextSave) {
    StandardCatalogueTree(db);
    Load();
    editor->N7Click(); // nothing selected: no copy source
    EXPECT_EQ(editor->nodeCopy(), nullptr);
    Select(0, Top(0, 0));
    editor->N7Click();
    EXPECT_EQ(editor->nodeCopy(), Top(0, 0));

    prompts.answer = false;
    Select(0, Top(0, 0));
    editor->N5Click(0);
    EXPECT_EQ(prompts.asked, QStringList{QStringLiteral("Вы хотите удалиьт раздел? [Новосибирск]")});
    EXPECT_EQ(trees[0]->topLevelItemCount(), 2);

    prompts.answer = true;
    editor->N5Click(0);
    EXPECT_EQ(Shape(0), QStringLiteral("Бердск(Кирпич и блоки)"));
    EXPECT_EQ(editor->nodeCopy(), nullptr); // the copy source went with it
    editor->N8Click();                      // nothing to paste
    EXPECT_EQ(Shape(0), QStringLiteral("Бердск(Кирпич и блоки)"));

    // The deletion reaches the table with the save at close.
    Save();
    EXPECT_EQ(Rows(kCatalogue).size(), 3u);
    Load();
    EXPECT_EQ(Shape(0), QStringLiteral("Бердск(Кирпич и блоки)"));

    // A deleted ancestor forgets the copy source too.
    Select(0, Top(0, 0)->child(0));
    editor->N7Click();
    Select(0, Top(0, 0));
    editor->N5Click(0);
    EXPECT_EQ(editor->nodeCopy(), nullptr);
}

TEST_F(EditingTest, PasteCopiesTheSectionsOfOneLocalityUnderAnother) {
    StandardCatalogueTree(db);
    Load();
    QTreeWidgetItem* nsk = Top(0, 0);
    Add(0, nsk->child(1), QStringLiteral("Черепица"), 1, 71, QStringLiteral("not a page"));
    Select(0, nsk);
    editor->N7Click();
    Select(0, Top(0, 1));
    editor->N8Click();
    Select(0, nullptr);
    editor->N8Click(); // no target: the copies go to the top level
    EXPECT_EQ(Shape(0), QStringLiteral("Новосибирск(Кирпич и блоки,Кровельные материалы(Черепица)) "
                                       "Бердск(Кирпич и блоки,Кирпич и блоки,Кровельные материалы(Черепица)) "
                                       "Кирпич и блоки Кровельные материалы(Черепица)"));
    QTreeWidgetItem* copy = Top(0, 1)->child(2)->child(0);
    EXPECT_EQ(node::State(copy), 71);
    EXPECT_EQ(node::Image(copy), 1);
    EXPECT_TRUE(node::Tag(copy).FTag.isEmpty());

    Save();
    Load();
    EXPECT_EQ(node::State(Top(0, 1)->child(2)->child(0)), 71);
    const auto rows = Rows(kCatalogue);
    EXPECT_EQ(rows.size(), 17u);
    EXPECT_EQ(rows[9], (StoredRow{"Кровельные материалы", 1, 1, 7, 1, ""}));
}

TEST_F(EditingTest, PasteIntoTheSourceCopiesItsChildrenOnce) {
    StandardCatalogueTree(db);
    Load();
    Select(0, Top(0, 0));
    editor->N7Click();
    editor->N8Click();
    EXPECT_EQ(Top(0, 0)->childCount(), 4);
}

TEST_F(EditingTest, DocumentMenusAddWhereTheirItemsSay) {
    db.TreeRow(kDocs, QStringLiteral("ГОСТы"), 0, 0, 1);
    Load();
    QWidget owner;
    const auto menus = AttachAdminMenus(*editor, *catalogue, &owner);
    auto item = [&](int tIndex, const QString& path) -> QAction* {
        QMenu* menu = menus[tIndex];
        const QStringList parts = path.split(QLatin1Char('/'));
        for (int p = 0; p < parts.size(); ++p)
            for (QAction* a : menu->actions())
                if (a->text() == parts[p]) {
                    if (p + 1 == parts.size())
                        return a;
                    menu = a->menu();
                    break;
                }
        return nullptr;
    };
    document.eName()->setText(QStringLiteral("СНиП 2.01"));
    document.eFile()->setText(QStringLiteral("info/snip/201.htm"));
    answer = [](QDialog&) { return true; };
    Select(1, Top(1, 0));
    item(1, QStringLiteral("Добавить в/Корень"))->trigger();
    EXPECT_EQ(Shape(1), QStringLiteral("ГОСТы СНиП 2.01"));
    Select(1, Top(1, 0));
    item(1, QStringLiteral("Добавить в/Папку"))->trigger(); // the dialog keeps its values
    EXPECT_EQ(Shape(1), QStringLiteral("ГОСТы(СНиП 2.01) СНиП 2.01"));
    EXPECT_EQ(shownDialogs, (QStringList{QStringLiteral("NormativDOC"), QStringLiteral("NormativDOC")}));
    QTreeWidgetItem* added = Top(1, 0)->child(0);
    EXPECT_EQ(node::Tag(added).FTag, QStringLiteral("info/snip/201.htm"));
    EXPECT_EQ(node::Image(added), 0);
    EXPECT_EQ(node::State(added), -1);
    EXPECT_EQ(Rows(kDocs).size(), 4u);

    Select(3, nullptr);
    item(3, QStringLiteral("Добавить в/Папку"))->trigger(); // nothing selected: top level
    Select(4, nullptr);
    item(4, QStringLiteral("Добавить в/Корень"))->trigger();
    EXPECT_EQ(Shape(3), QStringLiteral("СНиП 2.01"));
    EXPECT_FALSE(Top(3, 0)->icon(0).isNull()); // the INFO picture
    EXPECT_EQ(Shape(4), QStringLiteral("СНиП 2.01"));
    EXPECT_FALSE(item(2, QStringLiteral("Добавить в/Корень"))->isEnabled());

    // Delete in the market menu works on the market tree.
    Select(4, Top(4, 0));
    Select(1, Top(1, 1));
    item(4, QStringLiteral("Удалить"))->trigger();
    EXPECT_EQ(trees[4]->topLevelItemCount(), 0);
    EXPECT_EQ(trees[1]->topLevelItemCount(), 2);
}

TEST_F(EditingTest, MenusCarryTheirCaptionsAndTags) {
    QWidget owner;
    const auto menus = AttachAdminMenus(*editor, *catalogue, &owner);
    auto describe = [](QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions()) {
            if (a->menu()) {
                QStringList sub;
                for (QAction* s : a->menu()->actions())
                    sub << s->text() + QLatin1Char(' ') + s->data().toString();
                out << a->text() + QStringLiteral(" [") + sub.join(QStringLiteral(", ")) + QLatin1Char(']');
            } else {
                out << a->text() + QLatin1Char(' ') + a->data().toString();
            }
        }
        return out.join(QStringLiteral("; "));
    };
    const char* expected[kTreeCount] = {
        "Добавить в [Папку 0, Корень 1]; Переименовать 0; Удалить 0; Исправить 0; Копировать разделы из "
        "регона 0; "
        "Вставить разделы в регион 0",
        "Добавить в [Папку 0, Корень 1]; Переименовать 1; Удалить 1",
        "Добавить в [Папку 0, Корень 0]; Переименовать 2; Удалить 2",
        "Добавить в [Папку 0, Корень 1]; Переименовать 3; Удалить 3",
        "Добавить в [Папку 0, Корень 1]; Переименовать 4; Удалить 4",
    };
    const char* names[kTreeCount] = {"pmORG", "pmDOC", "pmFair", "pmINFO", "pmRINOK"};
    for (int i = 0; i < kTreeCount; ++i) {
        EXPECT_EQ(describe(menus[i]), QString::fromUtf8(expected[i])) << i;
        EXPECT_EQ(menus[i]->objectName(), QLatin1String(names[i]));
        EXPECT_EQ(trees[i]->contextMenuPolicy(), Qt::CustomContextMenu);
    }
}

TEST_F(EditingTest, RenameOpensTheCaptionEditorAndTheNextSaveTakesTheNewCaption) {
    db.TreeRow(QStringLiteral("tvFair"), QStringLiteral("Выставка"), 0, 0, 1);
    catalogue->SetEditable(true);
    Load();
    trees[2]->resize(300, 200);
    trees[2]->show();
    Select(2, Top(2, 0));
    editor->N4Click(2);
    EXPECT_TRUE(trees[2]->isPersistentEditorOpen(Top(2, 0)) ||
                trees[2]->viewport()->findChild<QLineEdit*>() != nullptr);
    auto* edit = trees[2]->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("ТАРВЕКС \"2026\""));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &enter);
    QCoreApplication::processEvents(); // the view takes the text in a queued call
    EXPECT_EQ(Top(2, 0)->text(0), QStringLiteral("ТАРВЕКС \"2026\""));
    Save();
    EXPECT_EQ(Rows(QStringLiteral("tvFair"))[0].name, QStringLiteral("ТАРВЕКС 2026"));

    // A caption still being edited when the save comes (the window closes) is saved as typed.
    editor->N4Click(2);
    edit = nullptr;
    for (QLineEdit* e : trees[2]->viewport()->findChildren<QLineEdit*>())
        if (!e->isHidden())
            edit = e;
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("ТАРВЕКС-2027"));
    Save();
    EXPECT_EQ(Rows(QStringLiteral("tvFair"))[0].name, QStringLiteral("ТАРВЕКС-2027"));
}

// A table changed by another connection after its tree was read (the SQL console, an update): the save
// leaves that table alone, reads its tree again and says so; the other trees are saved.
TEST_F(EditingTest, TableChangedSinceItsTreeWasReadIsNotSavedOver) {
    db.TreeRow(kDocs, QStringLiteral("A"), 0, 0, 1);
    Load();
    Add(1, nullptr, QStringLiteral("Правка"));
    Add(4, nullptr, QStringLiteral("Рынок"));
    OtherConnection console(db.Db().Database());
    ASSERT_EQ(console.Exec("INSERT INTO tvNormativDOC (Name, Imag, Kode, stat, v, tag) "
                           "VALUES ('CDEEE2FBE9', 0, 0, 1, 1, '');"),
              SQLITE_OK);
    EXPECT_TRUE(Save());
    EXPECT_EQ(Rows(kDocs).size(), 2u); // the row the tree never showed is still there
    EXPECT_EQ(Shape(1), QStringLiteral("A Новый"));
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].contains(QStringLiteral("«Нормативные документы»")))
        << prompts.shown[0].toStdString();
    EXPECT_EQ(Rows(QStringLiteral("tvStrRINOK")).size(), 1u);
    // Read again, the tree is saved as usual.
    Add(1, nullptr, QStringLiteral("Правка"));
    EXPECT_TRUE(Save());
    EXPECT_EQ(Rows(kDocs).size(), 3u);
    EXPECT_EQ(prompts.shown.size(), 1);
}

// An import reloads a tree while a caption is being typed in it: the text is in no node yet and goes
// with the reload, so the warning names it. An editor opened and left as it was loses nothing.
TEST_F(EditingTest, CaptionBeingTypedWhenAnImportReloadsTheTreeIsNamedInTheWarning) {
    struct Case {
        const char* what;
        QString typed;
        bool warned;
    };
    const Case cases[] = {
        {"caption changed", QStringLiteral("Новые своды правил"), true},
        {"caption as it was", QStringLiteral("Статья"), false},
    };
    const QString articles = QStringLiteral("tvINFO");
    db.TreeRow(articles, QStringLiteral("Статья"), 0, 0, 1);
    catalogue->SetEditable(true);
    trees[3]->resize(300, 200);
    trees[3]->show();
    int imported = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load();
        prompts.shown.clear();
        Select(3, Top(3, 0));
        editor->N4Click(3);
        QLineEdit* edit = OpenEditor(trees[3].get());
        ASSERT_NE(edit, nullptr);
        edit->setText(c.typed);
        db.TreeRow(articles, QStringLiteral("Импорт %1").arg(++imported), 0, 0, 1); // what the import adds
        catalogue->ReloadAfterUpdate(db.Db(), 3);
        EXPECT_EQ(OpenEditor(trees[3].get()), nullptr);
        EXPECT_EQ(Top(3, 0)->text(0), QStringLiteral("Статья"));
        EXPECT_EQ(trees[3]->topLevelItemCount(), 1 + imported);
        if (!c.warned) {
            EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join('\n').toStdString();
            continue;
        }
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_TRUE(prompts.shown[0].contains(QStringLiteral("«ИНФО»"))) << prompts.shown[0].toStdString();
        EXPECT_TRUE(prompts.shown[0].contains(QStringLiteral("«Новые своды правил»")))
            << prompts.shown[0].toStdString();
    }
}

// An end-of-children row at the top level hides the rows after it: the tree is not saved over them.
TEST_F(EditingTest, TreeThatStoppedLoadingEarlyIsNotSaved) {
    db.TreeRow(kDocs, QStringLiteral("A"), 0, 0, 1);
    db.TreeRow(kDocs, QString(), 0, -1, 0);
    db.TreeRow(kDocs, QStringLiteral("B"), 0, 0, 2);
    Load();
    EXPECT_EQ(Shape(1), QStringLiteral("A"));
    EXPECT_FALSE(catalogue->Loaded(1));
    Add(1, nullptr, QStringLiteral("C"));
    EXPECT_FALSE(Save()); // the edit of that tree stays unsaved
    EXPECT_EQ(Rows(kDocs).size(), 3u);
    EXPECT_EQ(Rows(kDocs)[2].name, QStringLiteral("B"));
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].contains(QStringLiteral("«Нормативные документы» загружено не полностью")))
        << prompts.shown[0].toStdString();
    EXPECT_FALSE(Save()); // said once
    EXPECT_EQ(prompts.shown.size(), 1);
}

// Another connection holds the write lock: the save waits for it with the window running and a busy
// cursor; past the lock wait it fails with a warning that names the trees and the cause, and the edits
// stay for the next try.
TEST_F(EditingTest, SaveWaitsForAnotherWritersLockWithoutFreezingTheWindow) {
    db.TreeRow(kDocs, QStringLiteral("A"), 0, 0, 1);
    Load();
    Add(1, nullptr, QStringLiteral("B"));
    OtherConnection other(db.Db().Database());
    ASSERT_EQ(other.Exec("BEGIN IMMEDIATE;"), SQLITE_OK);

    // The longest pause of the event loop while the save runs, and whether the cursor showed the wait.
    qint64 longestPause = 0;
    bool busyCursor = false;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestPause = std::max(longestPause, sinceTick.restart());
        busyCursor = busyCursor || (QApplication::overrideCursor() &&
                                    QApplication::overrideCursor()->shape() == Qt::WaitCursor);
    });
    ticker.start();

    editor->SetLockWaitMs(400);
    sinceTick.restart();
    EXPECT_FALSE(Save());
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].contains(QStringLiteral("«Нормативные документы»")) &&
                prompts.shown[0].contains(QStringLiteral("база данных занята")))
        << prompts.shown[0].toStdString();
    EXPECT_EQ(Rows(kDocs).size(), 1u);
    EXPECT_EQ(Shape(1), QStringLiteral("A B"));
    EXPECT_TRUE(busyCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The lock is let go while the save waits: the save goes through.
    editor->SetLockWaitMs(20000);
    QTimer::singleShot(300, [&] { other.Exec("COMMIT;"); });
    longestPause = 0;
    sinceTick.restart();
    EXPECT_TRUE(Save());
    EXPECT_EQ(Rows(kDocs).size(), 2u);
    RecordProperty("longest_event_loop_pause_ms", static_cast<int>(longestPause));
    EXPECT_LT(longestPause, 2000); // a generous bound: the goal is under 150 ms
}

// A first click on a node only selects it; a click on the node already selected edits its caption.
TEST_F(EditingTest, FirstClickSelectsAndASecondClickRenames) {
    QWidget owner;
    QTreeWidget* tree = ShowFairForEditing({QStringLiteral("Выставка"), QStringLiteral("Ярмарка")}, owner);
    auto click = [&](QTreeWidgetItem* item) {
        const QPoint pos = tree->visualItemRect(item).center();
        const QPoint global = tree->viewport()->mapToGlobal(pos);
        QMouseEvent press(QEvent::MouseButtonPress, pos, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, pos, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &release);
        RunEvents(QApplication::doubleClickInterval() + 300); // the view starts editing after this
    };
    click(Top(2, 1));
    EXPECT_TRUE(Top(2, 1)->isSelected());
    EXPECT_EQ(OpenEditor(tree), nullptr);
    click(Top(2, 1));
    EXPECT_NE(OpenEditor(tree), nullptr);
}

// A caption with characters the tables cannot hold ("м²") is refused where it is typed: in the caption
// editor and in the dialogs.
TEST_F(EditingTest, CaptionThatCannotBeStoredIsRefusedAtEditTime) {
    QWidget owner;
    QTreeWidget* tree = ShowFairForEditing({QStringLiteral("Выставка")}, owner);
    auto* delegate = qobject_cast<CaptionDelegate*>(tree->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    QStringList hints;
    delegate->refused = [&](QWidget*, const QString& text) { hints << text; };
    Select(2, Top(2, 0));
    editor->N4Click(2);
    QLineEdit* edit = OpenEditor(tree);
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("Площадь "));
    edit->insert(QStringLiteral("100 м²"));
    EXPECT_EQ(edit->text(), QStringLiteral("Площадь "));
    ASSERT_FALSE(hints.isEmpty());
    EXPECT_TRUE(hints[0].contains(QStringLiteral("«²»"))) << hints[0].toStdString();
    edit->insert(QStringLiteral("100 кв. м"));
    EXPECT_EQ(edit->text(), QStringLiteral("Площадь 100 кв. м"));

    // The dialogs, the caption or the page's path: the node is not added, and the message says why.
    const std::pair<QString, QString> entered[] = {
        {QStringLiteral("Цены за м²"), QStringLiteral("info/prices.htm")},
        {QStringLiteral("Цены"), QStringLiteral("info/цены_м².htm")},
    };
    for (const auto& [name, file] : entered) {
        answer = [&](QDialog&) {
            document.eName()->setText(name);
            document.eFile()->setText(file);
            return true;
        };
        prompts.shown.clear();
        editor->MenuItem2Click(1);
        EXPECT_EQ(trees[1]->topLevelItemCount(), 0) << file.toStdString();
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_TRUE(prompts.shown[0].contains(QStringLiteral("«²»")));
    }
}

} // namespace
