// form-run writes a display's picture through the display's own image export (JPEG and BMP by
// extension) and prints it into a one-page PDF through the display's printing.

#include "RunProgram.h"
#include "ScopeTestSupport.h"

#include "pins/VokFormWriter.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

using namespace scopetest;

TEST(FormRunExport, WritesJpegAndBmpSnapshotsAndAPdfPrint) {
    InitializeOnce();
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    auto path = [&](const char* name) { return directory.filePath(name).toStdString(); };
    {
        TVokForm root;
        root.SetName("Form1");
        auto* scope = new TZemScope(&root);
        scope->SetName("Scope");
        scope->SetBounds(0, 0, 300, 200);
        // The ofstream is a temporary, so it is closed and the form file fully written at the end
        // of this statement, before form-run reads it; the enclosing block also destroys the form
        // and its scope before the run.
        std::ofstream(path("scope.form"), std::ios::binary) << TVokFormWriter().Write(root);
    }
    std::string output;
    // One run takes two snapshots and one print of the same component, and must exit with status
    // 0.
    ASSERT_EQ(testrun::RunProgram(FORM_RUN_PROGRAM,
                                  path("scope.form") + " --snapshot Scope=" + path("a.jpg") +
                                      " --snapshot Scope=" + path("b.bmp") +
                                      " --print Scope=" + path("c.pdf"),
                                  output),
              0)
        << output;
    QFile jpeg(QString::fromStdString(path("a.jpg")));
    ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
    // Every JPEG file begins with the start-of-image bytes FF D8, whatever the decoder makes of
    // the rest.
    EXPECT_TRUE(jpeg.read(2) == QByteArray("\xFF\xD8", 2));
    // Both pictures must have the 300 × 200 size the scope was given when the form was built.
    EXPECT_EQ(QImage(QString::fromStdString(path("a.jpg")), "JPEG").size(), QSize(300, 200));
    EXPECT_EQ(QImage(QString::fromStdString(path("b.bmp")), "BMP").size(), QSize(300, 200));
    std::string info;
    ASSERT_EQ(testrun::RunProgram("pdfinfo", "'" + path("c.pdf") + "'", info), 0) << info;
    // The pattern needs a single 1 right before the line end, so "Pages: 10" does not match.
    EXPECT_TRUE(std::regex_search(info, std::regex("Pages:\\s+1\\n"))) << info;

    output.clear();
    // A print with no "=file" part must make form-run exit with status 2.
    EXPECT_EQ(testrun::RunProgram(FORM_RUN_PROGRAM, path("scope.form") + " --print Scope", output),
              2)
        << output;
    output.clear();
    // A name that no component has gives status 1, and the output must name the missing component.
    EXPECT_EQ(testrun::RunProgram(FORM_RUN_PROGRAM,
                                  path("scope.form") + " --print Nothing=" + path("d.pdf"), output),
              1);
    EXPECT_NE(output.find("no component named 'Nothing'"), std::string::npos) << output;
}
