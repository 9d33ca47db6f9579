#include "window/QtWindowServices.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QTime>
#include <QUrl>
#include <memory>

#include "platform/core/RuntimeError.h"

namespace jx::window {

namespace {

// Messages break lines with carriage returns; the toolkit wants line feeds.
QString Displayed(const std::string& text) {
  QString shown = QString::fromStdString(text);
  shown.replace("\r\n", "\n");
  shown.replace('\r', '\n');
  return shown;
}

std::string LocalPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

// A box at least as wide as its title needs, so the title bar shows it whole: the toolkit sizes
// a box by its text alone. The spacer row is the toolkit's own way to widen its layout.
void FitTitle(QMessageBox& box) {
  const int titleWidth = box.fontMetrics().horizontalAdvance(box.windowTitle()) + 160;
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(
        std::make_unique<QSpacerItem>(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding)
            .release(),
        grid->rowCount(), 0, 1, grid->columnCount());
  }
}

}  // namespace

QtWindowServices::QtWindowServices(services::SettingsStore& store, std::string applicationTitle)
    : store_(store), title_(std::move(applicationTitle)) {}

services::MessageAnswer QtWindowServices::MessageBox(const std::string& text,
                                                     services::MessageButtons buttons,
                                                     services::MessageIcon icon,
                                                     const std::string& title) {
  const bool yesNo = buttons == services::MessageButtons::kYesNo;
  QMessageBox box(
      icon == services::MessageIcon::kWarning ? QMessageBox::Warning : QMessageBox::NoIcon,
      QString::fromStdString(title.empty() ? title_ : title), Displayed(text),
      yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok, owner_);
  // File names in messages are shown as they are, never read as markup.
  box.setTextFormat(Qt::PlainText);
  FitTitle(box);
  const int pressed = box.exec();
  if (!yesNo) return services::MessageAnswer::kOk;
  return pressed == QMessageBox::Yes ? services::MessageAnswer::kYes : services::MessageAnswer::kNo;
}

services::MessageAnswer QtWindowServices::DoneBox(const std::string& text,
                                                  const std::string& detail) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title_), Displayed(text),
                  QMessageBox::Ok, owner_);
  box.setObjectName("DoneBox");
  box.setTextFormat(Qt::PlainText);
  box.setInformativeText(Displayed(detail));
  // File names are shown as they are, never read as markup.
  if (auto* label = box.findChild<QLabel*>("qt_msgbox_informativelabel")) {
    label->setTextFormat(Qt::PlainText);
  }
  QPushButton* folder = box.addButton("Open Folder", QMessageBox::ActionRole);
  QPushButton* picture = box.addButton("Open Picture", QMessageBox::ActionRole);
  box.setDefaultButton(QMessageBox::Ok);
  // Of three buttons the toolkit takes none for Escape: it is OK's.
  box.setEscapeButton(QMessageBox::Ok);
  FitTitle(box);
  box.exec();
  if (box.clickedButton() == folder) return services::MessageAnswer::kOpenFolder;
  if (box.clickedButton() == picture) return services::MessageAnswer::kOpenPicture;
  return services::MessageAnswer::kOk;
}

bool QtWindowServices::ReportBox(const std::string& text, bool offerSkip) {
  QMessageBox box(QMessageBox::Warning, "Application Error", Displayed(text), QMessageBox::Ok,
                  owner_);
  box.setObjectName("ReportBox");
  box.setTextFormat(Qt::PlainText);
  if (offerSkip) {
    // The box owns the check box it is given.
    box.setCheckBox(std::make_unique<QCheckBox>("Skip further reports in this run").release());
  }
  FitTitle(box);
  box.exec();
  return box.checkBox() != nullptr && box.checkBox()->isChecked();
}

void QtWindowServices::CopyOfferBox(const std::string& text, const std::string& title,
                                    const std::string& copied) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title.empty() ? title_ : title),
                  Displayed(text), QMessageBox::Ok, owner_);
  box.setObjectName("CopyOfferBox");
  box.setTextFormat(Qt::PlainText);
  QPushButton* copy = box.addButton("Copy Path", QMessageBox::ActionRole);
  // A click on it copies and leaves the box open, so that its text can still be read.
  copy->disconnect();
  QObject::connect(copy, &QPushButton::clicked, &box, [copied, copy] {
    QGuiApplication::clipboard()->setText(QFile::decodeName(QByteArray::fromStdString(copied)));
    copy->setText("Copied");
  });
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  FitTitle(box);
  box.exec();
}

std::string QtWindowServices::InputBox(const std::string& prompt, const std::string& title,
                                       const std::string& defaultText) {
  bool ok = false;
  const QString answer = QInputDialog::getText(
      owner_, QString::fromStdString(title.empty() ? title_ : title), Displayed(prompt),
      QLineEdit::Normal, QString::fromStdString(defaultText), &ok);
  return ok ? answer.toStdString() : std::string();
}

std::vector<std::string> QtWindowServices::OpenFiles(
    const std::string& title, const std::vector<services::FileFilter>& filters) {
  QStringList choices;
  for (const services::FileFilter& filter : filters) {
    QStringList patterns;
    for (const std::string& pattern : filter.patterns) patterns << QString::fromStdString(pattern);
    choices << QString::fromStdString(filter.caption) + " (" + patterns.join(' ') + ")";
  }
  // The toolkit's own dialog matches the patterns ignoring case ("A.JPG" shows), which a
  // desktop's native dialog may not.
  const QStringList chosen =
      QFileDialog::getOpenFileNames(owner_, QString::fromStdString(title), QString(),
                                    choices.join(";;"), nullptr, QFileDialog::DontUseNativeDialog);
  std::vector<std::string> paths;
  for (const QString& path : chosen) paths.push_back(LocalPath(path));
  return paths;
}

std::string QtWindowServices::ChooseFolder(const std::string& prompt) {
  QString start;
  try {
    start = QFile::decodeName(QByteArray::fromStdString(DesktopFolder()));
  } catch (const RuntimeError&) {
  }
  const QString chosen = QFileDialog::getExistingDirectory(owner_, QString::fromStdString(prompt),
                                                           start, QFileDialog::ShowDirsOnly);
  return chosen.isEmpty() ? std::string() : LocalPath(QDir::cleanPath(chosen));
}

void QtWindowServices::OpenFolder(const std::string& path) {
  QDesktopServices::openUrl(
      QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path))));
}

void QtWindowServices::OpenAddress(const std::string& address) {
  const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
  // Only web addresses are handed to the desktop.
  if (url.isValid() && (url.scheme() == "https" || url.scheme() == "http")) {
    QDesktopServices::openUrl(url);
  }
}

bool QtWindowServices::OpenFile(const std::string& path) {
  const QUrl url =
      QUrl::fromLocalFile(QDir::cleanPath(QFile::decodeName(QByteArray::fromStdString(path))));
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  // The toolkit hands the file to xdg-open and counts a started xdg-open as success; its exit
  // status tells whether a program took the file. It is waited for a while: one that is still
  // running then has started a program in the foreground.
  const QString opener = QStandardPaths::findExecutable("xdg-open");
  if (!opener.isEmpty()) {
    auto* process = std::make_unique<QProcess>(QCoreApplication::instance()).release();
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process](QProcess::ProcessError e) {
                       if (e == QProcess::FailedToStart) process->deleteLater();
                     });
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(opener, {url.toString()});
    if (!process->waitForStarted(3000)) return false;
    if (!process->waitForFinished(4000)) return true;
    return process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
  }
#endif
  return QDesktopServices::openUrl(url);
}

std::string QtWindowServices::DesktopFolder() {
  // The desktop folder when the user has one; the home folder otherwise, so that a first join
  // is not refused for a folder that was never made.
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  if (!desktop.isEmpty() && QDir(desktop).exists()) return LocalPath(QDir::cleanPath(desktop));
  const QString home = QDir::homePath();
  if (home.isEmpty() || !QDir(home).exists()) Raise(err::kPathNotFound);
  return LocalPath(QDir::cleanPath(home));
}

std::string QtWindowServices::ProgramFolder() {
  // Beside the executable in the build tree; share/juxtaplex under the prefix once installed.
  const QString beside = QCoreApplication::applicationDirPath();
  if (QDir(beside + "/Samples").exists() || QFile::exists(beside + "/HAND-M.CUR")) {
    return LocalPath(beside);
  }
  const QString installed = QDir::cleanPath(beside + "/../share/juxtaplex");
  if (QDir(installed).exists()) return LocalPath(installed);
  return LocalPath(beside);
}

void QtWindowServices::Randomize() {
  random_.seed(static_cast<std::mt19937::result_type>(QTime::currentTime().msecsSinceStartOfDay()));
}

double QtWindowServices::RandomFraction() {
  return std::uniform_real_distribution<double>(0.0, 1.0)(random_);
}

void QtWindowServices::ProcessPendingEvents() {
  QCoreApplication::processEvents();
}

}  // namespace jx::window
