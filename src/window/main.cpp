#include "window/application.h"
#include "window/form1.h"

int main(int argc, char** argv) {
  window::Application app(argc, argv);
  TForm1 form;
  form.show();
  return app.exec();
}
