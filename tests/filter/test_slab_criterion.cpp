// The membrane half-thickness of a receptor file's REMARK line.
#include <gtest/gtest.h>

#include <string>

#include "filter/slab_criterion.hpp"
#include "test_util.hpp"

namespace ruvo {

TEST(RemarkHalfThickness, TheMembraneDatabasesLine) {
  EXPECT_EQ(remark_half_thickness((std::string(RUVO_TEST_DATA) + "/opm-2nwl/pdb2nwl-opm.pdb").c_str()), 13.4f);
  const std::string atom = "ATOM      1  CA  GLY A   1       1.000   2.000   3.000  1.00  0.00\n";
  const struct {
    const char* name;
    std::string text;
    float h;
  } cases[] = {
      {"none", atom, 0},
      {"spaced", "REMARK      1/2 of bilayer thickness:15.25\n" + atom, 15.25f},
      {"zero", "REMARK  1/2 of bilayer thickness:    0.0\n" + atom, 0},
      {"negative", "REMARK  1/2 of bilayer thickness:   -3\n" + atom, 0},
      {"no_number", "REMARK  1/2 of bilayer thickness:\n" + atom, 0},
      {"nan", "REMARK  1/2 of bilayer thickness: nan\n" + atom, 0},
      {"not_a_remark", "HEADER  1/2 of bilayer thickness:   13.4\n" + atom, 0},
      {"first_usable", "REMARK  1/2 of bilayer thickness: x\nREMARK  1/2 of bilayer thickness: 12\n" +
                           atom + "REMARK  1/2 of bilayer thickness: 14\n", 12},
      {"after_the_atoms", atom + "REMARK  1/2 of bilayer thickness: 11\n", 11},
      {"crlf", "REMARK  1/2 of bilayer thickness:   13.4\r\n" + atom, 13.4f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(remark_half_thickness(write_fixture(std::string("remark_") + c.name + ".pdb", c.text).c_str()), c.h);
  }
}

}  // namespace ruvo
