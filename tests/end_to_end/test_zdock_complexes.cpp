// End to end: the posed ligands of `ruvo -z` against the complexes the docking program wrote.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "run_ruvo.hpp"
#include "structure/molecule.hpp"
#include "structure/pdb_reader.hpp"
#include "test_util.hpp"

namespace fs = std::filesystem;

namespace ruvo {

TEST(ZdockComplexes, PosedLigandsMatchReferenceComplexesWithinAMilliAngstrom) {
  const fs::path data = fs::path(RUVO_TEST_DATA) / "zdock-1kxq";
  const fs::path work = fs::path(::testing::TempDir()) / "zdock_complexes";
  fs::remove_all(work);
  fs::create_directories(work);
  // The header names the two structures; run where they stand under those names.
  for (const char* name : {"1KXQ.first5.out", "1KXQ_r_u.pdb.ms", "1KXQ_l_u.pdb.ms"})
    fs::copy_file(data / name, work / name);
  // Thresholds that accept every pose, so that all five are written.
  const std::string command = "cd '" + work.string() + "' && '" RUVO_BINARY "' -z 1KXQ.first5.out -a 4 -o 1e9 -s pose";
  ASSERT_EQ(std::system(command.c_str()), 0);

  for (int k = 1; k <= 5; ++k) {
    SCOPED_TRACE(k);
    Molecule posed, complex;
    read_pdb((work / ("pose-" + std::to_string(k) + ".pdb")).c_str(), posed);
    read_pdb((data / ("complex." + std::to_string(k) + ".pdb")).c_str(), complex);
    ASSERT_EQ(posed.atom_count, 916);
    ASSERT_EQ(complex.atom_count, 3908 + 916);
    // Both files hold three decimals: compare in thousandths of an Angstrom, so that the
    // float reading of the texts does not blur a difference of exactly 0.001.
    long worst = 0;
    for (int i = 0; i < posed.atom_count; ++i) {
      const int j = 3908 + i;
      ASSERT_STREQ(posed.atom_names[i], complex.atom_names[j]);
      for (int axis = 0; axis < 3; ++axis)
        worst = std::max(worst, std::labs(std::lround(double(posed.coords[axis][i]) * 1000) -
                                          std::lround(double(complex.coords[axis][j]) * 1000)));
    }
    EXPECT_LE(worst, 1);
  }
}

}  // namespace ruvo

namespace ruvo {

// The same restraints measured two ways: on the poses the filter computes, and on the
// complexes the docking program wrote for those poses.
TEST(ZdockComplexes, RestraintDistancesAgreeBetweenPosesAndComplexes) {
  const fs::path data = fs::path(RUVO_TEST_DATA) / "zdock-1kxq";
  const fs::path work = fs::path(::testing::TempDir()) / "zdock_restraints";
  fs::remove_all(work);
  fs::create_directories(work);
  for (const char* name : {"1KXQ.first5.out", "1KXQ_r_u.pdb.ms", "1KXQ_l_u.pdb.ms"})
    fs::copy_file(data / name, work / name);
  std::string list;
  for (int k = 1; k <= 5; ++k) {
    const std::string name = "complex." + std::to_string(k) + ".pdb";
    fs::copy_file(data / name, work / name);
    list += name + "\n";
  }
  // OXT of residue 120 exists in the ligand only, so it is one atom in the complexes too.
  write_fixture("zdock_restraints/restraints.txt", "/*/57/CA:/*/120/OXT:1000\n/*/300/CA:/*/120/OXT:1000\n");
  write_fixture("zdock_restraints/complexes.list", list);
  const std::string cd = "cd '" + work.string() + "' && '" RUVO_BINARY "' ";
  ASSERT_EQ(std::system((cd + "-z 1KXQ.first5.out -d restraints.txt -s pose > z.out").c_str()), 0);
  ASSERT_EQ(std::system((cd + "-p complexes.list -t 1KXQ_r_u.pdb.ms -d restraints.txt > p.out").c_str()), 0);

  const auto poses = log_numbers(work / "pose-acce.log", 1);      // pose number, score, distances
  const auto complexes = log_numbers(work / "accepted.log", 1);   // distances
  ASSERT_EQ(poses.size(), 5u);
  ASSERT_EQ(complexes.size(), 5u);
  for (size_t k = 0; k < 5; ++k) {
    ASSERT_EQ(poses[k].size(), 4u);
    ASSERT_EQ(complexes[k].size(), 2u);
    EXPECT_EQ(poses[k][0], double(k + 1));
    EXPECT_NEAR(poses[k][2], complexes[k][0], 0.003) << k;
    EXPECT_NEAR(poses[k][3], complexes[k][1], 0.003) << k;
  }
  EXPECT_EQ(read_file((work / "rejected.log").string()), "");
}

}  // namespace ruvo
