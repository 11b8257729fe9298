// The web control against the running window (off-screen) with two simulated output devices:
// raw requests over loopback select, play, stop, set the volume and seek through the Player
// sub-page's own controls; anything else is closed without a byte and changes nothing; silent,
// vanishing and non-reading clients hold up no one; commands wait while the window is inside a
// message box; closing the window with a request waiting ends cleanly; batch mode serves nothing.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QUrl>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "ChromiumPipe.h"
#include "WindowFixture.h"
#include "devicelink/DeviceTable.h"
#include "pagekit/MessageBoxes.h"
#include "sampler/Sampler.h"
#include "support/RawHttpClient.h"
#include "support/SampleShowWriter.h"
#include "webcontrol/ControlPage.h"

namespace vorix::testing {
namespace {

constexpr uint16_t kTestPort = 18080;

class RecordedMessages final : public pagekit::MessageBoxes {
  public:
    pagekit::MessageAnswer Show(QWidget*, const QString& caption, const QString& text,
                                pagekit::MessageButtons) override {
        shown.push_back((caption + ": " + text).toStdString());
        if (whileShown) {
            whileShown();
        }
        return pagekit::MessageAnswer::Ok;
    }
    std::vector<std::string> shown;
    std::function<void()> whileShown;
};

class WebControl : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        previous_ = pagekit::InstallMessageBoxes(&messages_);
    }
    void TearDown() override {
        WindowTest::TearDown();
        pagekit::InstallMessageBoxes(previous_);
    }

    // Two devices; shows a, b, c (each one stream per device) in the show folder, or count
    // shows with long names and no streams.
    void StartWith(std::vector<std::string> shows = {"a", "b", "c"}) {
        Serve({Device(74), Device(75)});
        const std::string dir = folder.path().string();
        ASSERT_TRUE(WriteSampleStream(dir + "/s_01.lsd", {300000, 3, 0, 6, 0}));
        ASSERT_TRUE(WriteSampleStream(dir + "/s_02.lsd", {300000, 3, 0, 6, 0}));
        for (const std::string& show : shows) {
            ASSERT_TRUE(WriteShowFile(dir + "/" + show + ".ini", {}));
        }
        WriteSettings("[Global]\nDefault_Tab=Sampler_Player\nShow_Folder=" + dir +
                      "/\nWebserver_Enable=1\nWebserver_Port=" + std::to_string(kTestPort) +
                      "\nWebserver_Address=127.0.0.1\n");
        StartWindow();
        ASSERT_EQ(window().deviceCount(), 2);
        // The projectors name the devices, known once they are open.
        ShowFileSpec spec;
        spec.streams = {{"s_01.lsd", "R1", "", "one"}, {"s_02.lsd", "R2", "", "two"}};
        for (int i = 0; i < 2; ++i) {
            const std::string id = SlotOf(DeviceOfListIndex(i))->device.identityText;
            spec.projectors.push_back({"0" + std::to_string(i + 1), id, "", ""});
        }
        for (const std::string& show : shows) {
            ASSERT_TRUE(WriteShowFile(dir + "/" + show + ".ini", spec));
        }
    }

    // Runs the exchange on another thread while this one (the window's) handles events.
    std::string Exchange(const std::string& request) {
        auto answer =
            std::async(std::launch::async, [request] { return ExchangeRaw(kTestPort, request); });
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            15000));
        return answer.get();
    }
    std::string Get(const std::string& query) {
        return Exchange("GET /index.html" + query +
                        " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(kTestPort) + "\r\n\r\n");
    }
    std::string Page(int selected, int volume, std::vector<std::string> names = {"a", "b", "c"}) {
        return webcontrol::BuildPage({std::move(names), volume}, selected);
    }
    QString Path(const std::string& show) const {
        return QString::fromStdString((folder.path() / (show + ".ini")).string());
    }
    QComboBox* Shows() { return control<QComboBox>("ComboBox_ADC_Path"); }
    QSlider* Volume() { return control<QSlider>("TrackBar_DAC_Player_Volume"); }
    QSlider* Position() { return control<QSlider>("TrackBar_DAC_Player_Position"); }
    sampler::SamplerState State() { return sampler::SharedSamplerState().load(); }
    uint64_t Blocks(int device) { return host().device(device).counters().sampleBlocks; }

    ScratchFolder folder{"vorix-web-control"};
    RecordedMessages messages_;
    pagekit::MessageBoxes* previous_ = nullptr;
};

TEST_F(WebControl, ThePageDrivesThePlayerThroughItsControls) {
    StartWith();
    // No query: option 0 marked, nothing loaded.
    EXPECT_EQ(PageOf(Get("")), Page(0, 1000));
    EXPECT_EQ(Shows()->currentText(), "");
    // show=2 alone loads show 2.
    EXPECT_EQ(PageOf(Get("?show=2")), Page(2, 1000));
    EXPECT_EQ(Shows()->currentText(), Path("c"));
    EXPECT_TRUE(messages_.shown.empty());
    // A button with a show presses the button and marks the show without loading it.
    const uint64_t before = Blocks(0);
    EXPECT_EQ(PageOf(Get("?show=1&but=PLAY")), Page(1, 1000));
    EXPECT_EQ(Shows()->currentText(), Path("c"));
    EXPECT_EQ(State(), sampler::SamplerState::Playing);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Blocks(0) > before + 100 && Blocks(1) > 100; }, 5000));
    // The volume: presets, steps, the bar's limits; the page shows tens.
    struct Step {
        const char* button;
        int volume;
    };
    const Step steps[] = {{"+0+", 1},    {"+%2B+", 11},  {"+-+", 1},
                          {"50", 500},   {"+%2B+", 510}, {"+-+", 500},
                          {"100", 1000}, {"100", 1000},  {"+%2B+", 1000}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.button);
        EXPECT_EQ(PageOf(Get(std::string("?show=1&but=") + step.button)), Page(1, step.volume));
        EXPECT_EQ(Volume()->value(), step.volume);
    }
    // Seeking; near the end of the show the bar stops at 999.
    EXPECT_EQ(PageOf(Get("?show=1&but=STOP")), Page(1, 1000));
    EXPECT_EQ(State(), sampler::SamplerState::Idle);
    const struct {
        const char* button;
        int position;
    } seeks[] = {{"%2B7.5%25", 75}, {"%2B25%25", 325}, {"-7.5%25", 250},  {"-25%25", 0},
                 {"-7.5%25", 0},    {"%2B25%25", 250}, {"%2B25%25", 500}, {"%2B25%25", 750},
                 {"%2B25%25", 999}, {"%2B7.5%25", 999}};
    for (const auto& seek : seeks) {
        SCOPED_TRACE(seek.button);
        Get(std::string("?show=1&but=") + seek.button);
        EXPECT_EQ(Position()->value(), seek.position);
    }
    // An index beyond the list leaves the selector without a selection and loads nothing.
    EXPECT_EQ(PageOf(Get("?show=7")), Page(7, 1000));
    EXPECT_EQ(Shows()->currentIndex(), -1);
    EXPECT_EQ(Shows()->currentText(), "");
}

TEST_F(WebControl, BadRequestsGetNoBytesAndChangeNothing) {
    StartWith();
    Get("?show=0");
    Volume()->setValue(500);
    const std::string host = "Host: 127.0.0.1\r\n";
    const std::string closed[] = {
        "GET / HTTP/1.0\r\n\r\n",
        "POST /index.html?but=PLAY HTTP/1.0\r\n\r\n",
        "HEAD /index.html?but=PLAY HTTP/1.0\r\n\r\n",
        "get /index.html?but=PLAY HTTP/1.0\r\n\r\n",
        "GET /index.html?but=PLAY\r\n\r\n",
        "GET /index.html?but=PLAY HTTP/1.0\n\n",
        "GET /INDEX.HTML?but=PLAY HTTP/1.0\r\n\r\n",
        "GET //index.html?but=PLAY HTTP/1.0\r\n\r\n",
        "GET /index.html/../x?but=PLAY HTTP/1.0\r\n\r\n",
        "GET /index.html%00?but=PLAY HTTP/1.0\r\n\r\n",
        "GET /" + std::string(40000, 'x') + " HTTP/1.0\r\n\r\n",
        std::string("GET /index.html?but=PLAY\0 HTTP/1.0\r\n\r\n", 39),
    };
    for (const std::string& request : closed) {
        EXPECT_EQ(Exchange(request), "") << request.substr(0, 50);
    }
    // Answered with the page, nothing done.
    const std::string unchanged[] = {
        "?show=abc", "?show=99999999999", "?show=-1",       "?show",
        "?but",      "?show=0&but=play",  "?show=0&but=+0", "?show=0&but=%2b25%25",
    };
    for (const std::string& query : unchanged) {
        EXPECT_EQ(PageOf(Get(query)), Page(0, 500)) << query;
    }
    // Another site's page: the page, no command.
    EXPECT_EQ(PageOf(Exchange("GET /index.html?show=0&but=PLAY HTTP/1.1\r\n" + host +
                              "Referer: http://elsewhere.example/attack.html\r\n\r\n")),
              Page(0, 500));
    // 40 KB of headers: answered from the full buffer.
    EXPECT_EQ(PageOf(Exchange("GET /index.html?show=0&but=+0+ HTTP/1.1\r\n" + host +
                              "X: " + std::string(40000, 'h') + "\r\n\r\n")),
              Page(0, 1));
    Volume()->setValue(500);
    EXPECT_EQ(Shows()->currentText(), Path("a"));
    EXPECT_EQ(State(), sampler::SamplerState::Idle);
    EXPECT_EQ(Volume()->value(), 500);
    EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(WebControl, AnEmptyFolderGivesAnEmptyList) {
    StartWith({});
    EXPECT_EQ(PageOf(Get("")), Page(0, 1000, {}));
    EXPECT_EQ(PageOf(Get("?show=0")), Page(0, 1000, {}));
    EXPECT_EQ(Shows()->currentIndex(), -1);
}

TEST_F(WebControl, SilentVanishingAndNonReadingClientsHoldUpNoOne) {
    // 1,000 shows with long names: a page of about 250 KB.
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%04d", i);
        names.push_back(name + std::string(200, 'n'));
    }
    StartWith(names);
    std::vector<std::unique_ptr<RawHttpClient>> idle;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(std::make_unique<RawHttpClient>(kTestPort));
    }
    RawHttpClient halfway(kTestPort);
    ASSERT_TRUE(halfway.Send("GET /index.html?show=1 HT"));
    RawHttpClient reader(kTestPort, 10000, 4096);  // asks, then never reads
    ASSERT_TRUE(reader.Send("GET /index.html HTTP/1.0\r\n\r\n"));
    {
        RawHttpClient gone(kTestPort);
        ASSERT_TRUE(gone.Send("GET /index.html?show=0&but=PLAY HTTP/1.0\r\n\r\n"));
        gone.Abort();
    }
    const std::string page = PageOf(Get("?show=3"));
    EXPECT_EQ(page, Page(3, 1000, names));
    EXPECT_EQ(Shows()->currentText(), Path(names[3]));
    EXPECT_EQ(PageOf(Get("?show=3&but=STOP")), page);
}

TEST_F(WebControl, CommandsWaitWhileTheWindowShowsAMessage) {
    StartWith();
    // A show whose stream is missing: loading it shows "Can not open frame file".
    ShowFileSpec broken;
    broken.streams = {{"missing.lsd", "R1", "", "one"}};
    ASSERT_TRUE(WriteShowFile(folder.path().string() + "/b.ini", broken));
    std::future<std::string> during;
    bool ranInside = false;
    messages_.whileShown = [&] {
        if (during.valid()) {
            return;
        }
        during = std::async(std::launch::async, [this] {
            return ExchangeRaw(kTestPort, "GET /index.html?show=2 HTTP/1.0\r\n\r\n");
        });
        // Events are handled meanwhile, as under a modal box; the command must not run.
        QTest::qWait(400);
        ranInside = Shows()->currentText() != Path("b");
    };
    Shows()->setCurrentText(Path("b"));  // the operator picks it in the window
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_NE(messages_.shown[0].find("Can not open frame file"), std::string::npos);
    EXPECT_FALSE(ranInside);
    ASSERT_TRUE(during.valid());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return during.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        10000));
    EXPECT_EQ(PageOf(during.get()), Page(2, 1000));
    EXPECT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(Shows()->currentText(), Path("c"));
}

TEST_F(WebControl, ClosingTheWindowWithARequestWaitingEndsCleanly) {
    StartWith();
    Get("?show=0");
    Get("?show=0&but=PLAY");
    ASSERT_EQ(State(), sampler::SamplerState::Playing);
    // The request waits for the window thread, which does not handle events until it closes.
    RawHttpClient client(kTestPort);
    ASSERT_TRUE(client.Send("GET /index.html?show=1 HTTP/1.0\r\n\r\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    window().close();
    EXPECT_EQ(client.ReadToClose(), "");
    EXPECT_EQ(State(), sampler::SamplerState::Idle);
    EXPECT_EQ(Shows()->currentText(), Path("a"));
    EXPECT_EQ(RawHttpClient(kTestPort).connected(), false);  // the server has gone
}

// The page in headless Chromium at phone size: the options and the marked one, every button
// clicked at its place on the screen sending exactly the table's value and moving the window's
// controls; a new selection loads that show and, with AutoPlay, the devices receive samples;
// "Exit" sends nothing. Saves web_control_page.png to VORIX_SCREENSHOT_DIR when set.
TEST_F(WebControl, InABrowserEveryButtonDrivesTheWindow) {
    const std::string chromium = ChromiumPipe::Find();
    if (chromium.empty()) {
        GTEST_SKIP() << "chromium is not installed (scripts/setup-deps.sh installs it)";
    }
    StartWith({"a", "b & <c>", "d"});
    control<QCheckBox>("CheckBox_ADC_AutoPlay")->setChecked(true);
    ChromiumPipe browser;
    ASSERT_TRUE(browser.Start(chromium, (folder.path() / "profile").string(), 412, 915));
    browser.Call("Page.enable");
    browser.Call("Network.enable");
    browser.Call("Emulation.setDeviceMetricsOverride",
                 {{"width", 412}, {"height", 915}, {"deviceScaleFactor", 1}, {"mobile", true}});
    const QString base = QString("http://127.0.0.1:%1/index.html").arg(kTestPort);
    // The queries the browser sent to the page since the last look.
    const auto sent = [&] {
        std::vector<std::string> queries;
        for (const QJsonObject& event : browser.TakeEvents("Network.requestWillBeSent")) {
            const QUrl url(event["params"].toObject()["request"].toObject()["url"].toString());
            if (url.toString().startsWith(base)) {
                queries.push_back(url.query(QUrl::FullyEncoded).toStdString());
            }
        }
        return queries;
    };
    browser.Call("Page.navigate", {{"url", base}});
    ASSERT_TRUE(browser.WaitEvent("Page.loadEventFired"));
    EXPECT_EQ(browser
                  .Evaluate("JSON.stringify([...document.querySelectorAll('option')]"
                            ".map(o => [o.value, o.text, o.selected]))")
                  .toString(),
              R"([["0","a",true],["1","b & <c>",false],["2","d",false]])");
    EXPECT_EQ(sent(), std::vector<std::string>{""});

    // A new selection submits the show alone: it loads and, with AutoPlay, plays.
    browser.Evaluate(
        "(() => { const s = document.querySelector('select'); s.selectedIndex = 1;"
        " s.dispatchEvent(new Event('change')); })()");
    ASSERT_TRUE(browser.WaitEvent("Page.loadEventFired"));
    EXPECT_EQ(sent(), std::vector<std::string>{"show=1"});
    EXPECT_EQ(Shows()->currentText(), Path("b & <c>"));
    EXPECT_EQ(State(), sampler::SamplerState::Playing);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Blocks(0) > 100 && Blocks(1) > 100; }, 5000));
    EXPECT_EQ(browser.Evaluate("document.querySelector('select').selectedIndex").toInt(), 1);

    struct Button {
        const char* caption;
        const char* value;  // as the table has it
        int volume;
        int position;  // -1: not checked (the show plays)
        sampler::SamplerState state;
    };
    using S = sampler::SamplerState;
    const Button buttons[] = {
        {" 0 ", "+0+", 1, -1, S::Playing},        {"10", "10", 100, -1, S::Playing},
        {"20", "20", 200, -1, S::Playing},        {"30", "30", 300, -1, S::Playing},
        {"40", "40", 400, -1, S::Playing},        {"50", "50", 500, -1, S::Playing},
        {"60", "60", 600, -1, S::Playing},        {"70", "70", 700, -1, S::Playing},
        {"80", "80", 800, -1, S::Playing},        {"90", "90", 900, -1, S::Playing},
        {"100", "100", 1000, -1, S::Playing},     {" - ", "+-+", 990, -1, S::Playing},
        {" + ", "+%2B+", 1000, -1, S::Playing},   {"STOP", "STOP", 1000, 0, S::Idle},
        {"+25%", "%2B25%25", 1000, 250, S::Idle}, {"+7.5%", "%2B7.5%25", 1000, 325, S::Idle},
        {"-7.5%", "-7.5%25", 1000, 250, S::Idle}, {"-25%", "-25%25", 1000, 0, S::Idle},
        {"PLAY", "PLAY", 1000, -1, S::Playing},   {"STOP", "STOP", 1000, 0, S::Idle},
    };
    for (const Button& button : buttons) {
        SCOPED_TRACE(button.caption);
        ASSERT_TRUE(browser.Click(
            QString("document.querySelector(\"input[value='%1']\")").arg(button.caption)));
        ASSERT_TRUE(browser.WaitEvent("Page.loadEventFired"));
        EXPECT_EQ(sent(), std::vector<std::string>{std::string("show=1&but=") + button.value});
        EXPECT_EQ(Volume()->value(), button.volume);
        if (button.position >= 0) {
            EXPECT_EQ(Position()->value(), button.position);
        }
        EXPECT_EQ(State(), button.state);
        EXPECT_TRUE(browser.Evaluate("document.body.innerText")
                        .toString()
                        .contains(QString("Volume=%1").arg(button.volume / 10)));
        EXPECT_EQ(Shows()->currentText(), Path("b & <c>"));
    }

    if (const char* shots = std::getenv("VORIX_SCREENSHOT_DIR")) {
        browser.Evaluate("window.scrollTo(0, 0)");
        const QByteArray png = QByteArray::fromBase64(
            browser.Call("Page.captureScreenshot", {{"format", "png"}})["data"]
                .toString()
                .toLatin1());
        QFile file(QString::fromLocal8Bit(shots) + "/web_control_page.png");
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(png) == png.size());
    }

    // "Exit" only asks the browser to close its window.
    ASSERT_TRUE(browser.Click("document.querySelector(\"input[value='Exit']\")"));
    QTest::qWait(1000);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(State(), S::Idle);
}

TEST_F(WebControl, APortInUseLeavesTheProgramWorking) {
    // Another program listens on the port already.
    const int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;  // earlier tests' connections may still wait out TIME_WAIT
    setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kTestPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(holder, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    StartWith();
    ASSERT_EQ(Shows()->count(), 3);
    Shows()->setCurrentText(Path("a"));
    EXPECT_TRUE(messages_.shown.empty());
    QTest::mouseClick(control<QPushButton>("Button_Sampleplayer_Play"), Qt::LeftButton);
    EXPECT_EQ(State(), sampler::SamplerState::Playing);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Blocks(0) > 100; }, 5000));
    QTest::mouseClick(control<QPushButton>("Button_Sampleplayer_Stop"), Qt::LeftButton);
    close(holder);
}

TEST_F(WebControl, BatchModeServesNothing) {
    Serve({Device(74)});
    WriteSettings("[Global]\nWebserver_Enable=1\nWebserver_Port=" + std::to_string(kTestPort) +
                  "\nWebserver_Address=127.0.0.1\n");
    StartWindow({"-AUTO_PROGRAM", "-HTTPD"});
    EXPECT_FALSE(RawHttpClient(kTestPort).connected());
}

}  // namespace
}  // namespace vorix::testing
