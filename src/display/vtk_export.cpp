/*
 * Assembles a grid, its shell results and one cycle's fields into a VTK XML document, and lists
 * such files in a collection. Build checks the field lengths and then fills a Document, whose
 * Array either formats the values into the XML or copies them to a binary block and leaves only an
 * offset in the XML. Parts returns the pieces in file order, which are then written to a file or
 * joined into a string. VtuWriter formats labels and geometry once as ASCII and passes that text
 * to Build for each file.
 */
#include "display/vtk_export.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "base/error.h"
#include "base/files.h"
#include "model/sections.h"

namespace display {

namespace {

// A type without a branch of its own comes out as Float64, so a new element type has to be added
// here before Array is used with it.
template <class T>
constexpr const char* VtkType() {
  if constexpr (std::is_same_v<T, std::uint8_t>) return "UInt8";
  else if constexpr (std::is_same_v<T, std::int32_t>) return "Int32";
  else if constexpr (std::is_same_v<T, float>) return "Float32";
  else return "Float64";
}

// Collects the XML and, for raw encoding, the appended block the arrays point into.
class Document {
public:
  // The buffer is taken over for the memory it already holds; its old text is cleared before
  // anything is added.
  explicit Document(bool raw, std::string buffer = {}) : Xml(std::move(buffer)), raw_(raw) { Xml.clear(); }

  std::string Xml;

  /// A DataArray of `count` tuples of `components` values; value(i, c) gives one.
  template <class T, class Value>
  void Array(const char* name, int components, size_t count, Value value) {
    Xml += "<DataArray type=\"";
    Xml += VtkType<T>();
    Xml += '"';
    if (name) {
      Xml += " Name=\"";
      Xml += name;
      Xml += '"';
    }
    if (components > 1) Xml += " NumberOfComponents=\"" + std::to_string(components) + '"';
    const size_t n = count * size_t(components);
    if (raw_) {
      // The offset is the size of the block before this array goes in. Each array takes 8 bytes
      // for its length plus its values, so three Int32 values fill 8 + 12 = 20 bytes and the next
      // array gets offset 20.
      Xml += " format=\"appended\" offset=\"" + std::to_string(appended_.size()) + "\"/>\n";
      const std::uint64_t bytes = n * sizeof(T);
      size_t at = appended_.size();
      appended_.resize(at + sizeof bytes + bytes);
      char* out = appended_.data() + at;
      // The length counts the values only, not itself, and its 64 bits match the header_type that
      // Build declares.
      std::memcpy(out, &bytes, sizeof bytes);
      out += sizeof bytes;
      for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < components; ++c) {
          const T v = value(i, c);
          // Copied bytewise because the position may be unaligned: after a block of 20 bytes and
          // the next length, a double starts at byte 28.
          std::memcpy(out, &v, sizeof v);
          out += sizeof v;
        }
      return;
    }
    Xml += " format=\"ascii\">\n";
    // Formatted straight into the document: room for the longest text of
    // every value first, the rest cut off after.
    constexpr size_t Longest = 32;
    const size_t at = Xml.size();
    // A double takes at most 24 characters, as in -2.2250738585072014e-308, and one more for the
    // separator, so 32 per value is enough. The pointer below stays valid only while Xml is not
    // resized, so the value function must not add to the document.
    Xml.resize(at + n * Longest);
    char* out = Xml.data() + at;
    for (size_t i = 0; i < count; ++i) {
      for (int c = 0; c < components; ++c) {
        const T v = value(i, c);
        if constexpr (std::is_same_v<T, std::uint8_t>) out = std::to_chars(out, out + Longest, int(v)).ptr;
        else out = std::to_chars(out, out + Longest, v).ptr;  // shortest text that reads back exactly
        *out++ = c + 1 < components ? ' ' : '\n';
      }
    }
    Xml.resize(size_t(out - Xml.data()));
    Xml += "</DataArray>\n";
  }

  /// Room for `bytes` of appended arrays, so the block grows without copies.
  void Reserve(size_t bytes) {
    if (raw_) appended_.reserve(bytes);
  }

  /// The document in the order it is written: XML, the appended block if
  /// any, the closing tag.
  std::array<std::string_view, 5> Parts() const {
    static constexpr std::string_view open = "<AppendedData encoding=\"raw\">\n_", close = "\n</AppendedData>\n",
                                      end = "</VTKFile>\n";
    // The pieces are views into this Document and hold only while it lives unchanged. In raw form
    // the underscore that ends the opening tag's text marks the start of the data; the offsets
    // count from the byte after it, so nothing may be put between them.
    if (!raw_) return {Xml, "", "", "", end};
    return {Xml, open, appended_, close, end};
  }

private:
  bool raw_;
  std::string appended_;
};

// The arrays that only depend on the grid's numbering and coordinates.
void AddLabels(Document& d, size_t shells) {
  d.Array<std::int32_t>("label", 1, shells, [](size_t i, int) { return std::int32_t(i + 1); });
}

void AddGeometry(Document& d, const model::Grid& grid) {
  const size_t nodes = size_t(grid.NodeCount), shells = size_t(grid.ShellCount);
  const auto& S = grid.Shells;
  const auto& N = grid.Nodes;
  // Grid coordinates are multiples of the spacing, exact in single precision.
  d.Xml += "<Points>\n";
  d.Array<float>(nullptr, 3, nodes, [&N](size_t i, int c) {
    return c == 0 ? float(N[i + 1].X) : c == 1 ? 0.0f : float(N[i + 1].Z);
  });
  d.Xml += "</Points>\n<Cells>\n";
  // One component: readers take the cells' corners as a flat list.
  d.Array<std::int32_t>("connectivity", 1, 4 * shells, [&S](size_t i, int) {
    // Entry 6 is corner 2 of cell 1: 6 / 4 + 1 = 2 picks shell 2, and 6 % 4 = 2 picks its N4.
    const model::TShell& s = S[i / 4 + 1];
    const size_t c = i % 4;
    const int corner = c == 0 ? s.N1 : c == 1 ? s.N2 : c == 2 ? s.N4 : s.N3;
    return std::int32_t(corner - 1);
  });
  // Each offset is the end of a cell's corners in the flat list, not its start: 4, 8, 12 and so
  // on.
  d.Array<std::int32_t>("offsets", 1, shells, [](size_t i, int) { return std::int32_t(4 * (i + 1)); });
  constexpr std::uint8_t VtkQuad = 9;
  d.Array<std::uint8_t>("types", 1, shells, [](size_t, int) { return VtkQuad; });
  d.Xml += "</Cells>\n";
}

bool Raw(const model::Grid& grid, VtkEncoding encoding) {
  // The limit itself still counts as small: 100000 shells are written as ASCII, 100001 as raw.
  return encoding == VtkEncoding::AppendedRaw ||
         (encoding == VtkEncoding::Automatic && grid.ShellCount > AsciiShellLimit);
}

// `fixed`: the ASCII text of AddLabels and AddGeometry for this grid, or null.
Document Build(const model::Grid& grid, const VtkFields& fields, VtkEncoding encoding,
               const std::string* fixedLabels = nullptr, const std::string* fixedGeometry = nullptr,
               std::string buffer = {}) {
  const size_t nodes = size_t(grid.NodeCount), shells = size_t(grid.ShellCount);
  // Lengths are checked before anything is built, because the array functions below index the
  // fields without checks. An empty field means that it is absent; otherwise slot 0 counts too, so
  // 4 nodes need 6 * 5 = 30 displacement values.
  if (!fields.Sensitivity.empty() && fields.Sensitivity.size() != shells + 1)
    throw esoplate::Error("The sensitivity has " + std::to_string(fields.Sensitivity.size()) +
                          " entries; the plate needs " + std::to_string(shells + 1));
  if (!fields.Displacements.empty() && fields.Displacements.size() != 6 * (nodes + 1))
    throw esoplate::Error("The displacements have " + std::to_string(fields.Displacements.size()) +
                          " entries; the plate needs " + std::to_string(6 * (nodes + 1)));
  for (std::span<const double> m : fields.CaseMises)
    if (m.size() != shells + 1)
      throw esoplate::Error("A load case's stresses have " + std::to_string(m.size()) + " entries; the plate needs " +
                            std::to_string(shells + 1));
  const bool raw = Raw(grid, encoding);
  const auto& S = grid.Shells;

  Document d(raw, std::move(buffer));
  // In raw form the XML holds little more than tags. The ASCII size is an estimate, and the string
  // still grows when the text is longer.
  d.Xml.reserve(raw ? 4096 : 120 * shells + 80 * nodes + 4096);
  // Bytes per shell, in file order: label, alive, von Mises, ratio, section, sensitivity,
  // connectivity, offsets and type. Each node takes three floats for its point and three doubles
  // for its displacement. An array added to Build belongs in this sum as well.
  d.Reserve(8 * 16 + shells * (4 + 1 + 8 + 8 + 4 + 8 + 16 + 4 + 1) + nodes * (12 + 24));
  d.Xml += "<?xml version=\"1.0\"?>\n<VTKFile type=\"UnstructuredGrid\" version=\"1.0\" byte_order=\"";
  // Raw values are copied in the machine's own byte order, so the header has to name that order.
  d.Xml += std::endian::native == std::endian::little ? "LittleEndian" : "BigEndian";
  d.Xml += "\" header_type=\"UInt64\">\n<UnstructuredGrid>\n<FieldData>\n";
  d.Xml += "<DataArray type=\"Float64\" Name=\"TimeValue\" NumberOfTuples=\"1\" format=\"ascii\">" +
           std::to_string(fields.Cycle) + "</DataArray>\n</FieldData>\n";
  d.Xml += "<Piece NumberOfPoints=\"" + std::to_string(nodes) + "\" NumberOfCells=\"" + std::to_string(shells) +
           "\">\n";

  if (!fields.Displacements.empty()) {
    d.Xml += "<PointData Vectors=\"displacement\">\n";
    const double* u = fields.Displacements.data() + 6;  // node 1 first
    // Only the first three of a node's six values are read. For node 2 (i = 1) and c = 1 this is
    // u[7], which is entry 13 of the field, or 6 * 2 + 1.
    d.Array<double>("displacement", 3, nodes, [u](size_t i, int c) { return u[6 * i + size_t(c)]; });
    d.Xml += "</PointData>\n";
  }

  d.Xml += "<CellData Scalars=\"von_mises\">\n";
  // The kept text is ASCII with its values inline, so it fits only an ASCII document; in raw form
  // the arrays must be added again to get their bytes and offsets into this file's block.
  if (fixedLabels && !raw) d.Xml += *fixedLabels;
  else AddLabels(d, shells);
  d.Array<std::uint8_t>("alive", 1, shells, [&S](size_t i, int) { return std::uint8_t(S[i + 1].Alive ? 1 : 0); });
  d.Array<double>("von_mises", 1, shells, [&S](size_t i, int) { return S[i + 1].Mises; });
  d.Array<double>("ratio", 1, shells, [&S](size_t i, int) { return S[i + 1].Ratio; });
  d.Array<std::int32_t>("section", 1, shells, [&S](size_t i, int) {
    return std::int32_t(S[i + 1].Alive ? model::StiffSection.SectionTag : model::SoftSection.SectionTag);
  });
  for (size_t k = 0; k < fields.CaseMises.size(); ++k) {
    const double* m = fields.CaseMises[k].data() + 1;
    const std::string name = "von_mises_" + std::to_string(k + 1);
    d.Array<double>(name.c_str(), 1, shells, [m](size_t i, int) { return m[i]; });
  }
  if (!fields.Sensitivity.empty()) {
    const double* a = fields.Sensitivity.data() + 1;
    d.Array<double>("sensitivity", 1, shells, [a](size_t i, int) { return a[i]; });
  }
  d.Xml += "</CellData>\n";
  if (fixedGeometry && !raw) d.Xml += *fixedGeometry;
  else AddGeometry(d, grid);
  d.Xml += "</Piece>\n</UnstructuredGrid>\n";
  return d;
}

void Write(const std::string& path, const Document& d) {
  // Written in parts: the appended block is most of the file, and is not copied again.
  esoplate::AtomicFile file(path);
  for (std::string_view part : d.Parts()) file.Write(part);
  // An exception from one of the writes skips the commit.
  file.Commit();
}

}  // namespace

std::string VtuDocument(const model::Grid& grid, const VtkFields& fields, VtkEncoding encoding) {
  const Document d = Build(grid, fields, encoding);
  std::string s;
  for (std::string_view part : d.Parts()) s += part;
  return s;
}

void SaveVtu(const std::string& path, const model::Grid& grid, const VtkFields& fields, VtkEncoding encoding) {
  Write(path, Build(grid, fields, encoding));
}

VtuWriter::VtuWriter(const model::Grid& grid, VtkEncoding encoding)
    : encoding_(encoding), nodes_(grid.NodeCount), shells_(grid.ShellCount) {
  // Raw files take nothing from kept text, so both strings stay empty and Build adds these arrays
  // for every file.
  if (Raw(grid, encoding)) return;
  Document labels(false), geometry(false);
  AddLabels(labels, size_t(grid.ShellCount));
  AddGeometry(geometry, grid);
  labels_ = std::move(labels.Xml);
  geometry_ = std::move(geometry.Xml);
}

void VtuWriter::Save(const std::string& path, const model::Grid& grid, const VtkFields& fields) {
  // Only the counts are compared. A grid whose nodes have moved or whose corners are numbered
  // differently needs a new writer, since the kept text would still describe the old one.
  if (grid.NodeCount != nodes_ || grid.ShellCount != shells_) throw esoplate::Error("The plate is not the series' plate");
  // The buffer moves into the document and comes back after the write. If Build or Write throws,
  // only its reserved memory is lost, and the next Save starts with a smaller one.
  Document d = Build(grid, fields, encoding_, &labels_, &geometry_, std::move(buffer_));
  Write(path, d);
  buffer_ = std::move(d.Xml);
}

std::string VtuWriter::Text(const model::Grid& grid, const VtkFields& fields) {
  if (grid.NodeCount != nodes_ || grid.ShellCount != shells_) throw esoplate::Error("The plate is not the series' plate");
  // No buffer is passed, so the one kept for Save stays as it is.
  const auto d = Build(grid, fields, encoding_, &labels_, &geometry_);
  std::string s;
  for (std::string_view part : d.Parts()) s += part;
  return s;
}

std::string PvdDocument(const std::vector<PvdEntry>& entries) {
  // File names go into the attribute unchanged, so they must already be valid as XML attribute
  // text.
  std::string s = "<?xml version=\"1.0\"?>\n<VTKFile type=\"Collection\" version=\"0.1\">\n<Collection>\n";
  for (const auto& e : entries)
    s += "<DataSet timestep=\"" + std::to_string(e.Cycle) + "\" part=\"0\" file=\"" + e.File + "\"/>\n";
  s += "</Collection>\n</VTKFile>\n";
  return s;
}

}  // namespace display
