// The window's model: the choices without widgets, the output's name and the run's request; and
// the window's controls bound to it.
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>

#include "WindowFixture.h"
#include "join/host/JoinImages.h"
#include "window/model/WindowModel.h"

namespace {

using jx::window::OutputChoices;
using jx::window::WindowModel;

// A path list backed by a plain vector, so a test can change the entries directly while a model is
// using them. An index past the end throws, because at() checks it.
class Paths final : public jx::window::PathList {
 public:
  std::vector<std::string> paths;
  std::size_t PathCount() const override { return paths.size(); }
  std::string PathAt(std::size_t index) const override { return paths.at(index); }
};

TEST(WindowModel, FormsTheNameAndTheRequestFromItsChoices) {
  Paths list;
  WindowModel model(list);
  model.Choices().folderText = "/out";
  EXPECT_EQ(model.FormedOutputName(), "/out/joined.bmp");  // an empty list: a bitmap
  // The entries change after the model was built, so the name has to be worked out from the list
  // at each call. The first entry decides the extension: a.png gives .png, and b.jpg has no say.
  list.paths = {"/p/a.png", "/p/b.jpg"};
  EXPECT_EQ(model.FormedOutputName(), "/out/joined.png");
  // A chosen format takes precedence over the first entry's extension, so .png becomes .webp.
  model.Choices().output.format = "webp";
  model.Choices().output.name = "holiday grid";
  EXPECT_EQ(model.FormedOutputName(), "/out/holiday grid.webp");
  // A full path comes back unchanged, keeping .png although the chosen format is now webp.
  EXPECT_EQ(model.OutputFileFor("/out/x.png"), "/out/x.png");

  model.Choices().vertical = true;
  model.Choices().reduced = true;
  model.Choices().percent = 25;
  model.Choices().layout.gap = 4;
  model.Choices().output.quality = 60;
  const jx::JoinRequest request = model.Request("/out/x.webp");
  EXPECT_EQ(request.inputs, list.paths);
  EXPECT_EQ(request.outputFile, "/out/x.webp");
  EXPECT_TRUE(request.vertical);
  EXPECT_TRUE(request.reduced);
  EXPECT_EQ(request.percent, 25);
  EXPECT_EQ(request.choices.gap, 4);
  EXPECT_EQ(request.quality, 60);
}

class WindowModelBinding : public jx::test::WindowFixture {};

TEST_F(WindowModelBinding, TheControlsAreBoundAndTheRunReadsTheSame) {
  Start();
  Fill({"/p/a.jpg", "/p/b.png"});
  Control<QRadioButton>("Option2")->click();
  Control<QRadioButton>("Option7")->click();
  Control<QSlider>("Slider2")->setValue(30);
  // The trailing slash must not be doubled when the name is joined on: the result is
  // /tmp/somewhere/joined.jpg, with .jpg from the first entry, a.jpg.
  Control<QLineEdit>("Text1")->setText("/tmp/somewhere/");
  // This reference belongs to the current form. The second Start() destroys that form, so the
  // checks after it fetch the model again.
  const WindowModel& model = form->Model();
  EXPECT_TRUE(model.Choices().vertical);
  EXPECT_FALSE(model.Choices().horizontal);
  EXPECT_TRUE(model.Choices().reduced);
  EXPECT_EQ(model.Choices().percent, 30);
  EXPECT_EQ(model.FormedOutputName(), "/tmp/somewhere/joined.jpg");
  // What the run reads from the window is the model's request.
  const jx::JoinRequest read = jx::ReadJoinRequest(*form, "/tmp/x.jpg", true);
  const jx::JoinRequest made = model.Request("/tmp/x.jpg");
  EXPECT_EQ(read.inputs, made.inputs);
  EXPECT_EQ(read.vertical, made.vertical);
  EXPECT_EQ(read.reduced, made.reduced);
  EXPECT_EQ(read.percent, made.percent);
  EXPECT_EQ(read.quality, made.quality);

  // Restored at the next start from the settings, the model is bound again.
  Start();
  // The new form shares only the fixture's store and services with the old one, so these values
  // can't come from the old widgets.
  EXPECT_TRUE(form->Model().Choices().vertical);
  EXPECT_TRUE(form->Model().Choices().reduced);
  EXPECT_EQ(form->Model().Choices().percent, 30);
  EXPECT_EQ(form->Model().Choices().folderText, "/tmp/somewhere/");
}

}  // namespace
