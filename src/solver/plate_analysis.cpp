/*
 * Solves a plate given as plain arrays: nodes, shells, sections, supports and loads become a
 * Domain, and a static analysis runs on it. Construction builds and prepares the model,
 * setSections and setLinear change what later runs use, and analyze solves case 0 by an analysis
 * step and further cases as extra right-hand sides, then fills the arrays the query methods read.
 * In linear mode shell results come from matrices kept per kernel, applied to the displacements;
 * in Newton mode case 0 takes its resultants from the elements. A failed run drops the further
 * cases and rethrows.
 */
#include "solver/plate_analysis.h"

#include <chrono>
#include <string>
#include <unordered_map>

#include "solver/domain.h"
#include "solver/error.h"
#include "solver/parallel.h"
#include "solver/static_analysis.h"

namespace solver {

namespace {

// Tags as the tool's script numbers them: node, shell and section i are i + 1.
int Tag(std::size_t index) { return int(index) + 1; }
// A section owns two material tags, the odd one elastic and the even one its fibre wrapper, so no
// two sections collide: section 0 gets 1 and 2, section 3 gets 7 and 8.
int ElasticTag(std::size_t section) { return 2 * int(section) + 1; }
int FibreTag(std::size_t section) { return 2 * int(section) + 2; }

// The model of the problem, built by the same commands as a script's, so
// it is checked and reported alike. Every shell gets section 0.
void Build(const PlateProblem& p, Domain& d, bool supportsAndLoads) {
  // Keeps index + 1 well inside int, since Tag() narrows from size_t without a check of its own.
  if (p.nodes.size() >= std::size_t(1) << 30 || p.shells.size() >= std::size_t(1) << 30)
    throw ModelError("the plate has too many nodes or shells");
  if (supportsAndLoads && p.fixed.size() != p.nodes.size())
    throw ModelError("the plate has " + std::to_string(p.nodes.size()) + " nodes but supports for " +
                     std::to_string(p.fixed.size()));
  if (!p.shells.empty() && p.sections.empty()) throw ModelError("the plate has shells but no section");
  for (std::size_t n = 0; n < p.nodes.size(); ++n) d.addNode(Tag(n), p.nodes[n][0], p.nodes[n][1], p.nodes[n][2]);
  if (supportsAndLoads)
    for (std::size_t n = 0; n < p.fixed.size(); ++n)
      for (bool f : p.fixed[n])
        if (f) {
          // fix takes the node's six flags at once, so the first set flag is enough and the break
          // prevents a second call for the same node. Nodes with no flag set are skipped.
          d.fix(Tag(n), p.fixed[n]);
          break;
        }
  for (std::size_t s = 0; s < p.sections.size(); ++s) {
    d.addElasticIsotropic(ElasticTag(s), p.sections[s].E, p.sections[s].nu);
    d.addPlateFiberMaterial(FibreTag(s), ElasticTag(s));
    d.addPlateFiberSection(Tag(s), FibreTag(s), p.sections[s].thickness);
  }
  for (std::size_t e = 0; e < p.shells.size(); ++e) {
    std::array<int, 4> nodes;
    for (int a = 0; a < 4; ++a) nodes[std::size_t(a)] = p.shells[e][std::size_t(a)] + 1;
    d.addShell(Tag(e), nodes, Tag(0));
  }
  if (supportsAndLoads) {
    d.beginPattern(1, true);
    for (const auto& [node, force] : p.loads) d.addLoad(node + 1, force);
    d.endPattern();
  }
}

void SetSections(Domain& d, const PlateProblem& p, std::span<const int> sectionOfShell) {
  if (sectionOfShell.size() != p.shells.size())
    throw ModelError("sections for " + std::to_string(sectionOfShell.size()) + " shells, but the plate has " +
                     std::to_string(p.shells.size()));
  // All indices are checked before the loop below changes a shell, so a bad index throws with the
  // domain's sections still as they were.
  for (std::size_t e = 0; e < sectionOfShell.size(); ++e) {
    const int s = sectionOfShell[e];
    if (s < 0 || std::size_t(s) >= p.sections.size())
      throw ModelError("shell " + std::to_string(Tag(e)) + ": section index " + std::to_string(s) +
                       " out of range (" + std::to_string(p.sections.size()) + " sections)");
  }
  for (std::size_t e = 0; e < sectionOfShell.size(); ++e) d.setSection(int(e), Tag(std::size_t(sectionOfShell[e])));
}

// 0.5 u_e^T K_e u_e of every element, from displacements 6 per node.
void Energies(const Domain& d, std::span<const double> disp, std::vector<double>& out) {
  const auto& elements = d.elements();
  out.resize(elements.size());
  // Each range writes only its own out[i], so no locking is needed; out must have its final size
  // before the threads start. With 1000 as the minimum share, 1999 shells still run on the calling
  // thread and 2000 are split in two.
  ParallelFor(elements.size(), 1000, [&](std::size_t begin, std::size_t end, int) {
    Vector24 u;
    for (std::size_t i = begin; i < end; ++i) {
      const ShellMITC4& e = elements[i];
      for (int a = 0; a < 4; ++a)
        for (int k = 0; k < 6; ++k) u(6 * a + k) = disp[6 * std::size_t(e.nodes()[std::size_t(a)]) + std::size_t(k)];
      out[i] = StrainEnergy(e.kernel(), u);
    }
  });
}

// Sums force times displacement over the listed loads, with zero-based nodes and six values per
// node. A node listed twice counts twice, which matches the way its loads add up in the right-hand
// side.
double WorkOf(const std::vector<std::pair<int, std::array<double, 6>>>& loads, const std::vector<double>& disp) {
  double work = 0.0;
  for (const auto& [node, force] : loads)
    for (int k = 0; k < 6; ++k) work += force[std::size_t(k)] * disp[6 * std::size_t(node) + std::size_t(k)];
  return work;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

struct PlateAnalysis::Impl {
  Impl(PlateProblem p, LinearSystem::Options options) : problem(std::move(p)), analysis(domain) {
    Build(problem, domain, true);
    // Further cases bypass Domain::addLoad: analyze, WorkOf and reactions use these node numbers
    // directly as array indices, so this is where a bad one has to be stopped. The message shows
    // the node's tag, one above its index.
    for (const auto& loads : problem.moreLoads)
      for (const auto& [node, force] : loads)
        if (node < 0 || std::size_t(node) >= problem.nodes.size())
          throw ModelError("load on node " + std::to_string(node + 1) + ", which does not exist");
    // What the tool's script asks for.
    analysis.test.kind = ConvergenceTest::Kind::EnergyIncr;
    analysis.test.tolerance = 1e-6;
    analysis.test.maxIterations = 200;
    analysis.newton = true;
    analysis.loadIncrement = 1.0;
    analysis.solverOptions = options;
    analysis.prepare();
    disp.assign(6 * problem.nodes.size(), 0.0);
    energies.assign(problem.shells.size(), 0.0);
    resultants.assign(problem.shells.size(), {});
    // Collects the element dofs in ascending order, taking kind k at all four corners as soon as
    // one node leaves it free. If only kinds 0, 2 and 4 are free somewhere, the list is 0, 2, 4,
    // 6, 8, 10, 12 and so on, 12 entries. Dropping the other kinds loses nothing, because their
    // displacements are zero at every node.
    for (int a = 0; a < 4; ++a)
      for (int k = 0; k < 6; ++k)
        for (const auto& f : problem.fixed)
          if (!f[size_t(k)]) {
            columns.push_back(6 * a + k);
            break;
          }
  }

  // Resultants of a shell at rest displaced by u, as its update computes
  // them (the elastic section makes them linear in u), and its stiffness,
  // both over the element dofs of the kinds some node leaves free: a dof
  // held everywhere moves nowhere.
  struct StressMatrix {
    Eigen::Matrix<double, 32, Eigen::Dynamic, 0, 32, 24> S;
    Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, 0, 24, 24> K;
    // The same in fixed sizes when the plate's three in-plane dofs are the
    // free ones, for several cases at once.
    Eigen::Matrix<double, 32, 12> S12;
    Eigen::Matrix<double, 12, 12> K12;
    // Mean N11 N22 N12 of the four points, over the same dofs as S.
    Eigen::Matrix<double, 3, Eigen::Dynamic, 0, 3, 24> meanMembrane;
  };
  static constexpr int kPlateColumns = 12;
  static constexpr int kSide = 4;
  const StressMatrix& stressMatrix(const ShellMITC4& e) {
    // Shells that share a kernel share one entry, so the probing below runs once per kernel. The
    // key is the kernel's address, which must therefore keep standing for the same values while
    // the map lives. Later insertions do not move existing entries of an unordered_map, so the
    // pointers held in analysed stay valid.
    auto [it, added] = stressMatrices.try_emplace(&e.kernel());
    if (added) {
      const int n = int(columns.size());
      it->second.S.resize(32, n);
      it->second.K.resize(n, n);
      ShellMITC4 probe(e.tag(), e.nodes(), e.kernel());
      Vector24 u, f;
      for (int j = 0; j < n; ++j) {
        u.setZero();
        u(columns[size_t(j)]) = 1.0;
        // The probe goes back to rest before each unit displacement; otherwise state left by the
        // previous column would leak into this one. Its 32 resultants then are column j of S
        // directly.
        probe.revertToStart();
        probe.update(u, f);
        for (int i = 0; i < 32; ++i) it->second.S(i, j) = probe.resultants()[size_t(i)];
        for (int i = 0; i < n; ++i) it->second.K(i, j) = e.kernel().K(columns[size_t(i)], columns[size_t(j)]);
      }
      // The fixed-size copies are filled only for 12 columns and hold no meaningful values
      // otherwise, so readers must test the column count first, as recover and resultantsOf do.
      if (n == kPlateColumns) {
        it->second.S12 = it->second.S;
        it->second.K12 = it->second.K;
      }
      it->second.meanMembrane.setZero(3, n);
      // The 32 rows are eight resultants for each of four points, so resultant k sits in rows k, 8
      // + k, 16 + k and 24 + k, each weighted by a quarter. N22 (k = 1) averages rows 1, 9, 17 and
      // 25.
      for (int k = 0; k < 3; ++k)
        for (int p = 0; p < 4; ++p) it->second.meanMembrane.row(k) += 0.25 * it->second.S.row(8 * p + k);
    }
    return it->second;
  }
  std::vector<int> columns;  // element dofs 6 a + k of the kinds k free somewhere

  // Where one case's resultants (when wanted) and energies go, from its
  // displacements.
  struct Recovery {
    const std::vector<double>* u;
    std::vector<std::array<double, 32>>* resultants;  // or nullptr
    std::vector<double>* energies;
  };
  // Resultants and energies of every shell straight from displacements,
  // every case in one pass over the shells. The shells' matrices are kept
  // for the resultants of further cases, which are worked out when asked.
  void recover(const std::vector<Recovery>& cases) {
    const auto& elements = domain.elements();
    analysed.resize(elements.size());
    // Done on one thread because stressMatrix may insert into the map; the parallel loop below
    // then only reads. It also comes before the return for no cases, so that analysed matches the
    // current sections after a Newton run without further cases.
    for (std::size_t i = 0; i < elements.size(); ++i) analysed[i] = &stressMatrix(elements[i]);
    if (cases.empty()) return;
    for (const Recovery& c : cases) {
      // Sized before the threads start, so that inside the loop each shell writes to its own slot
      // and nothing reallocates.
      if (c.resultants) c.resultants->resize(elements.size());
      c.energies->resize(elements.size());
    }
    const std::size_t n = columns.size();
    ParallelFor(elements.size(), 1000, [&](std::size_t begin, std::size_t end, int) {
      std::array<std::size_t, 24> dof;
      Eigen::Matrix<double, Eigen::Dynamic, 1, 0, 24, 1> ue;
      ue.resize(Eigen::Index(n));
      Eigen::Matrix<double, 32, 1> r;
      Eigen::Matrix<double, kPlateColumns, kSide> U, KU;
      for (std::size_t i = begin; i < end; ++i) {
        const ShellMITC4& e = elements[i];
        // Translates an element column into a global displacement index: the quotient picks the
        // corner, the remainder the dof. Column 14 is corner 2, dof 2; if that corner is node 7,
        // the index is 6 * 7 + 2 = 44.
        for (std::size_t j = 0; j < n; ++j)
          dof[j] = 6 * std::size_t(e.nodes()[std::size_t(columns[j] / 6)]) + std::size_t(columns[j] % 6);
        const StressMatrix& map = *analysed[i];
        if (cases.size() > 1 && n == kPlateColumns) {
          // The in-plane plate (ux, uz, ry free), cases side by side in
          // products of fixed size.
          for (std::size_t first = 0; first < cases.size(); first += kSide) {
            // The last block may be partial: six cases give k = 4 and then 2, and only the first k
            // columns of the product are read back.
            const std::size_t k = std::min<std::size_t>(kSide, cases.size() - first);
            for (std::size_t c = 0; c < k; ++c)
              for (std::size_t j = 0; j < n; ++j) U(Eigen::Index(j), Eigen::Index(c)) = (*cases[first + c].u)[dof[j]];
            KU.noalias() = map.K12 * U;
            for (std::size_t c = 0; c < k; ++c) {
              const Recovery& to = cases[first + c];
              if (to.resultants) {
                r.noalias() = map.S12 * U.col(Eigen::Index(c));
                std::copy_n(r.data(), 32, (*to.resultants)[i].data());
              }
              (*to.energies)[i] = 0.5 * U.col(Eigen::Index(c)).dot(KU.col(Eigen::Index(c)));
            }
          }
          continue;
        }
        // Reached with a single case or a column count other than 12; here the cases go one by one
        // through the matrices of run-time size.
        for (const Recovery& to : cases) {
          for (std::size_t j = 0; j < n; ++j) ue(Eigen::Index(j)) = (*to.u)[dof[j]];
          if (to.resultants) {
            r.noalias() = map.S * ue;
            std::copy_n(r.data(), 32, (*to.resultants)[i].data());
          }
          (*to.energies)[i] = 0.5 * ue.dot(map.K * ue);
        }
      }
    });
  }
  std::vector<const StressMatrix*> analysed;  // each shell's, at the last recovery

  // A shell's resultants from a case's displacements, by its matrices at the last recovery.
  std::array<double, 32> resultantsOf(std::size_t shell, const std::vector<double>& u) const {
    const ShellMITC4& e = domain.elements().at(shell);
    // at() throws std::out_of_range for a shell that does not exist or when no recovery has filled
    // analysed yet.
    const StressMatrix& map = *analysed.at(shell);
    std::array<double, 32> out;
    if (columns.size() == kPlateColumns) {
      Eigen::Matrix<double, kPlateColumns, 1> u12;
      for (std::size_t j = 0; j < columns.size(); ++j)
        u12(Eigen::Index(j)) = u[6 * std::size_t(e.nodes()[std::size_t(columns[j] / 6)]) + std::size_t(columns[j] % 6)];
      Eigen::Map<Eigen::Matrix<double, 32, 1>>(out.data()) = map.S12 * u12;
      return out;
    }
    Eigen::Matrix<double, Eigen::Dynamic, 1, 0, 24, 1> ue;
    ue.resize(Eigen::Index(columns.size()));
    for (std::size_t j = 0; j < columns.size(); ++j)
      ue(Eigen::Index(j)) = u[6 * std::size_t(e.nodes()[std::size_t(columns[j] / 6)]) + std::size_t(columns[j] % 6)];
    Eigen::Map<Eigen::Matrix<double, 32, 1>>(out.data()) = map.S * ue;
    return out;
  }

  // A shell's mean membrane resultants from a case's displacements.
  std::array<double, 3> meanMembraneOf(std::size_t shell, const std::vector<double>& u) const {
    const ShellMITC4& e = domain.elements().at(shell);
    const StressMatrix& map = *analysed.at(shell);
    std::array<double, 3> out{};
    // Applies the averaged three-row matrix directly, which gives the same means as averaging
    // resultantsOf, up to round-off, without working out all 32 values.
    for (std::size_t j = 0; j < columns.size(); ++j) {
      const double uj = u[6 * std::size_t(e.nodes()[std::size_t(columns[j] / 6)]) + std::size_t(columns[j] % 6)];
      for (int k = 0; k < 3; ++k) out[std::size_t(k)] += map.meanMembrane(k, Eigen::Index(j)) * uj;
    }
    return out;
  }

  // A further load case's results: the resultants are worked out when asked.
  struct Case {
    std::vector<double> disp, energies;
    double compliance = 0.0;
  };
  std::vector<Case> more;
  // The results of a further case; they exist once an analysis succeeded.
  const Case& moreCase(int loadCase) const {
    // Case 0 is stored apart, so case 1 is more[0]. The list is empty before the first analysis
    // and after a failed one, and asking then throws instead of returning old numbers.
    if (loadCase < 1 || std::size_t(loadCase) > more.size())
      throw ModelError("no results of load case " + std::to_string(loadCase));
    return more[std::size_t(loadCase - 1)];
  }

  PlateProblem problem;
  // Must stay declared before analysis, which is constructed with a reference to it; members are
  // also destroyed in reverse, so the domain outlives the analysis and its linear system.
  Domain domain;
  StaticAnalysis analysis;
  std::unordered_map<const ShellKernel*, StressMatrix> stressMatrices;
  std::vector<std::array<double, 32>> resultants;  // in linear analyses
  std::vector<double> disp, energies;
  double compliance = 0.0;
  Times times;
};

PlateAnalysis::PlateAnalysis(PlateProblem problem, LinearSystem::Options options)
    : impl_(std::make_unique<Impl>(std::move(problem), options)) {}
PlateAnalysis::~PlateAnalysis() = default;
// Moving hands over only the pointer. Impl stays where it is, so the analysis's reference to the
// domain and the addresses of stored matrices remain good. The moved-from object holds null and
// can only be assigned to or destroyed.
PlateAnalysis::PlateAnalysis(PlateAnalysis&&) noexcept = default;
PlateAnalysis& PlateAnalysis::operator=(PlateAnalysis&&) noexcept = default;

const PlateProblem& PlateAnalysis::problem() const { return impl_->problem; }

void PlateAnalysis::setLinear(bool linear) {
  // The two flags change together: analyze reads newton to decide how further cases are solved,
  // and updateElements to decide whether shell results come from the elements or from the
  // matrices.
  impl_->analysis.newton = !linear;
  impl_->analysis.updateElements = !linear;
}

void PlateAnalysis::setSections(std::span<const int> sectionOfShell) {
  SetSections(impl_->domain, impl_->problem, sectionOfShell);
}

void PlateAnalysis::analyze() {
  Impl& m = *impl_;
  const auto start = std::chrono::steady_clock::now();
  // The system's times add up over its whole life, so this snapshot is subtracted at the end to
  // get the share of this run. Without a system yet, the start is zero.
  const LinearSystem::Times before = m.analysis.system() ? m.analysis.system()->times() : LinearSystem::Times{};
  std::fill(m.disp.begin(), m.disp.end(), 0.0);
  std::fill(m.energies.begin(), m.energies.end(), 0.0);
  m.compliance = 0.0;
  // Each analysis starts from rest, as a fresh run of the script does; a
  // failed one leaves it there.
  m.domain.revertToStart();
  // Further cases' load vectors. A linear analysis solves them with the
  // first case's in one pass over the factor (the first then agrees with
  // its own analysis to round-off); Newton's iterations keep the first
  // case opensees' to the last bit and solve the others after them.
  Eigen::MatrixXd moreLoads, moreSolutions;
  const bool together = !m.analysis.newton;
  if (!m.problem.moreLoads.empty()) {
    // The equation numbers are needed before step() runs, so the system has to be ready here to
    // place the loads.
    m.analysis.prepare();
    const LinearSystem& sys = *m.analysis.system();
    moreLoads.setZero(sys.size(), Eigen::Index(m.problem.moreLoads.size()));
    // Loads at the same dof add up. A load on a fixed dof has equation -1 and is left out of the
    // right-hand side; it still enters compliance, times a zero displacement, and the reactions.
    for (std::size_t c = 0; c < m.problem.moreLoads.size(); ++c)
      for (const auto& [node, force] : m.problem.moreLoads[c])
        for (int k = 0; k < 6; ++k)
          if (const int eq = sys.equation(node, k); eq >= 0) moreLoads(eq, Eigen::Index(c)) += force[std::size_t(k)];
  }
  m.more.resize(m.problem.moreLoads.size());
  try {
    if (together) m.analysis.step(&moreLoads, &moreSolutions);
    else m.analysis.step();
    const auto& nodes = m.domain.nodes();
    for (std::size_t n = 0; n < nodes.size(); ++n)
      for (int k = 0; k < 6; ++k) m.disp[6 * n + std::size_t(k)] = nodes[n].disp[std::size_t(k)];
    m.compliance = WorkOf(m.problem.loads, m.disp);
    if (!together && !m.more.empty()) moreSolutions = m.analysis.system()->solve(moreLoads);
    std::vector<Impl::Recovery> recover;
    // In Newton mode the elements already hold case 0's resultants, so only its energies are
    // computed here. In linear mode they were not updated, so case 0 joins the recovery list with
    // its resultants wanted.
    if (m.analysis.updateElements) Energies(m.domain, m.disp, m.energies);
    else recover.push_back({&m.disp, &m.resultants, &m.energies});
    const LinearSystem& sys = *m.analysis.system();
    for (std::size_t c = 0; c < m.more.size(); ++c) {
      Impl::Case& out = m.more[c];
      const auto x = moreSolutions.col(Eigen::Index(c));
      // Starts from zero because the solution holds only free equations; fixed dofs find no
      // equation below and keep the zero.
      out.disp.assign(m.disp.size(), 0.0);
      for (std::size_t n = 0; n < nodes.size(); ++n)
        for (int k = 0; k < 6; ++k)
          if (const int eq = sys.equation(int(n), k); eq >= 0) out.disp[6 * n + std::size_t(k)] = x[eq];
      out.compliance = WorkOf(m.problem.moreLoads[c], out.disp);
      // Stores pointers into m.more, which is safe because the vector got its final size before
      // the try block. Resultants are passed as nullptr and computed on request from out.disp.
      recover.push_back({&out.disp, nullptr, &out.energies});
    }
    m.recover(recover);
  } catch (...) {
    // Puts the model back at rest and clears case 0's displacements, compliance and resultants, so
    // a caller who catches the error does not read a half-finished run. lastTimes() keeps the
    // values of the previous successful run.
    m.domain.revertToStart();
    std::fill(m.disp.begin(), m.disp.end(), 0.0);
    m.compliance = 0.0;
    for (auto& r : m.resultants) r.fill(0.0);
    m.more.clear();
    throw;
  }

  const LinearSystem::Times& after = m.analysis.system()->times();
  m.times.assembly = after.assembly - before.assembly;
  m.times.factorization = after.factorization - before.factorization;
  m.times.solve = after.solve - before.solve;
  // What the linear system did not account for, so it also covers building load vectors and
  // copying results. A run of 1.0 s with 0.2 assembly, 0.5 factorization and 0.1 solve leaves 0.2.
  m.times.stresses = Seconds(start) - m.times.assembly - m.times.factorization - m.times.solve;
}

int PlateAnalysis::cases() const { return 1 + int(impl_->problem.moreLoads.size()); }

// Returns a view, not a copy: the next analyze() overwrites case 0's values in place and may free
// those of a further case, so copy what must outlast it.
std::span<const double> PlateAnalysis::displacements(int loadCase) const {
  return loadCase == 0 ? std::span<const double>(impl_->disp) : impl_->moreCase(loadCase).disp;
}

std::array<double, 32> PlateAnalysis::resultants(int shell, int loadCase) const {
  if (loadCase != 0) return impl_->resultantsOf(std::size_t(shell), impl_->moreCase(loadCase).disp);
  // The mode is read at the time of the call, so ask for case 0 before switching with setLinear. A
  // negative shell number turns into a huge index, which at() rejects.
  if (!impl_->analysis.updateElements) return impl_->resultants.at(std::size_t(shell));
  return impl_->domain.elements().at(std::size_t(shell)).resultants();
}

std::array<double, 3> PlateAnalysis::meanMembrane(int shell, int loadCase) const {
  if (loadCase == 0) {
    const std::array<double, 32> r = resultants(shell);
    std::array<double, 3> out;
    for (std::size_t k = 0; k < 3; ++k) out[k] = (r[k] + r[8 + k] + r[16 + k] + r[24 + k]) / 4;
    return out;
  }
  return impl_->meanMembraneOf(std::size_t(shell), impl_->moreCase(loadCase).disp);
}

std::span<const double> PlateAnalysis::strainEnergies(int loadCase) const {
  return loadCase == 0 ? std::span<const double>(impl_->energies) : impl_->moreCase(loadCase).energies;
}

double PlateAnalysis::compliance(int loadCase) const {
  return loadCase == 0 ? impl_->compliance : impl_->moreCase(loadCase).compliance;
}

// Sums each element's K u at its nodes and subtracts the applied loads, leaving what the supports
// supply. If two shells contribute 3 and 5 at a fixed dof that carries a load of 2, the reaction
// is 6. An invalid further case throws in displacements(), before its loads are indexed.
std::vector<double> PlateAnalysis::reactions(int loadCase) const {
  const Impl& m = *impl_;
  const std::span<const double> u = displacements(loadCase);
  std::vector<double> r(u.size(), 0.0);
  Vector24 ue;
  for (const ShellMITC4& e : m.domain.elements()) {
    for (int a = 0; a < 4; ++a)
      for (int k = 0; k < 6; ++k) ue(6 * a + k) = u[6 * std::size_t(e.nodes()[std::size_t(a)]) + std::size_t(k)];
    const Vector24 f = e.kernel().K * ue;
    for (int a = 0; a < 4; ++a)
      for (int k = 0; k < 6; ++k) r[6 * std::size_t(e.nodes()[std::size_t(a)]) + std::size_t(k)] += f(6 * a + k);
  }
  for (const auto& [node, force] : loadCase == 0 ? m.problem.loads : m.problem.moreLoads[std::size_t(loadCase - 1)])
    for (int k = 0; k < 6; ++k) r[6 * std::size_t(node) + std::size_t(k)] -= force[std::size_t(k)];
  // At a free dof the balance leaves only the solver's residual, so it is set to exactly zero and
  // only supported dofs report a value.
  for (std::size_t n = 0; n < m.problem.fixed.size(); ++n)
    for (int k = 0; k < 6; ++k)
      if (!m.problem.fixed[n][std::size_t(k)]) r[6 * n + std::size_t(k)] = 0.0;
  return r;
}

bool PlateAnalysis::factorsInHalves() const {
  const LinearSystem* s = impl_->analysis.system();
  return s && s->split();
}

int PlateAnalysis::factorizations() const {
  const LinearSystem* s = impl_->analysis.system();
  return s ? s->factorizations() : 0;
}

int PlateAnalysis::reanalyses() const {
  const LinearSystem* s = impl_->analysis.system();
  return s ? s->reanalyses() : 0;
}

const PlateAnalysis::Times& PlateAnalysis::lastTimes() const { return impl_->times; }

// Evaluates given displacements without solving: a temporary domain is built without supports or
// loads, each shell gets its section, and the energies follow from the kernels. The problem's
// fixed flags are not consulted, so they need not match the node count.
std::vector<double> ShellStrainEnergies(const PlateProblem& problem, std::span<const int> sectionOfShell,
                                        std::span<const double> displacements) {
  if (displacements.size() != 6 * problem.nodes.size())
    throw ModelError(std::to_string(displacements.size()) + " displacements for " +
                     std::to_string(problem.nodes.size()) + " nodes (6 per node)");
  Domain d;
  Build(problem, d, false);
  SetSections(d, problem, sectionOfShell);
  std::vector<double> energies;
  Energies(d, displacements, energies);
  return energies;
}

}  // namespace solver
