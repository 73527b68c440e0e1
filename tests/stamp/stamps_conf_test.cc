// stamps.conf's form: mailer lines and the network lines they hold for,
// comments, blanks and line ends, and a network's line found by its log as
// a run names it. What --board says of a wrong line is board_test.cc's.
#include "stamp/stamps_conf.h"

#include <gtest/gtest.h>

namespace mirzel::testing {
namespace {

TEST(StampsConf, EachNetworkReadsTheMailerLineAboveIt) {
  const StampsConf conf = parse_stamps_conf(
      "# comment\n"
      "mailer binkd /var/log/binkd/binkd.log /var/log/binkd/binkd.log.1\r\n"
      "\tstamps/a.log 1:2/3@FidoNet   1:2/3.7\n"
      "   # mailer qico /var/log/ftn/qico.log\n"
      "mailer binkd /srv/other/binkd.log\n"
      "stamps\\b.log 21:1/100@fsxnet");
  EXPECT_TRUE(conf.problems.empty());
  ASSERT_EQ(conf.mailers.size(), 2u);
  EXPECT_EQ(conf.mailers[0].line, 2);
  EXPECT_EQ(conf.mailers[0].record,
            (std::vector<std::string>{"/var/log/binkd/binkd.log", "/var/log/binkd/binkd.log.1"}));
  ASSERT_EQ(conf.networks.size(), 2u);
  const StampsNetwork& a = conf.networks[0];
  EXPECT_EQ(a.line, 3);
  EXPECT_EQ(a.mailer, 0);
  EXPECT_EQ(a.address_words, (std::vector<std::string>{"1:2/3@FidoNet", "1:2/3.7"}));
  ASSERT_EQ(a.addresses.size(), 2u);
  EXPECT_EQ(a.addresses[0].domain, "fidonet");
  EXPECT_EQ(a.addresses[1].point, 7);
  EXPECT_EQ(conf.networks[1].mailer, 1);

  // A log is found as a run opens it: a backslash is a slash.
  EXPECT_EQ(network_for(conf, "stamps\\a.log"), &conf.networks[0]);
  EXPECT_EQ(network_for(conf, "stamps/b.log"), &conf.networks[1]);
  EXPECT_EQ(network_for(conf, "stamps/A.log"), nullptr);
  EXPECT_EQ(network_for(conf, "./stamps/a.log"), nullptr);
}

}  // namespace
}  // namespace mirzel::testing
