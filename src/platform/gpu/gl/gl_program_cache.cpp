// Linking and forgetting the programs of shader pairs (see gl_program_cache.h).

#include "platform/gpu/gl/gl_program_cache.h"

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <cctype>
#include <string>
#include <cstdio>

namespace vemra::gpu::gl {

namespace {

// Binds the uniform blocks of one stage; a block the vertex stage already bound keeps its binding.
void BindBlocks(GLuint program, const std::vector<ShaderSlot>& blocks, uint32_t firstBinding,
                const std::vector<ShaderSlot>& vsBlocks) {
  for (const auto& block : blocks) {
    if (firstBinding != 0) {
      bool taken = false;
      for (const auto& v : vsBlocks) taken |= v.name == block.name;
      if (taken) continue;
    }
    const GLuint index = glGetUniformBlockIndex(program, block.name.c_str());
    if (index != GL_INVALID_INDEX) glUniformBlockBinding(program, index, firstBinding + block.slot);
  }
}

// Binds the attributes (the inputs, then `extra` at the locations after them), links and reports
// failure; 0 when the pair does not link.
GLuint LinkProgram(GLuint vertex, GLuint pixel, const std::vector<ShaderInput>& inputs,
                   std::initializer_list<const char*> extra) {
  GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, pixel);
  for (size_t i = 0; i < inputs.size(); ++i)
    glBindAttribLocation(program, GLuint(i), inputs[i].variable.c_str());
  GLuint location = GLuint(inputs.size());
  for (const char* name : extra) glBindAttribLocation(program, location++, name);
  glLinkProgram(program);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok) return program;
  char log[1024] = {};
  glGetProgramInfoLog(program, sizeof log, nullptr, log);
  std::fprintf(stderr, "gpu: shader pair does not link: %s\n", log);
  glDeleteProgram(program);
  return 0;
}

// Uniform blocks to their registers and samplers to their texture units.
void BindProgramSlots(GLuint program, const VertexShaderDesc& vs, const PixelShaderDesc& ps, GLuint inUse) {
  BindBlocks(program, vs.constantBuffers, 0, vs.constantBuffers);
  BindBlocks(program, ps.constantBuffers, kMaxConstantBuffers, vs.constantBuffers);
  glUseProgram(program);
  for (const auto& t : ps.textures) {
    const GLint location = glGetUniformLocation(program, t.name.c_str());
    if (location >= 0) glUniform1i(location, GLint(t.slot));
  }
  glUseProgram(inUse);
}

bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// `source` with its uniform block `block` turned into an array of `count` such blocks, indexed by each
// vertex's batch index; the members keep their names through macros. Empty when the block is not
// declared as `[layout(...)] uniform block { members };` with members of the form `type name[...];`.
std::string BatchedVertexSource(const std::string& source, const std::string& block, uint32_t count) {
  const std::string keyword = "uniform " + block;
  const size_t at = source.find(keyword);
  if (at == std::string::npos) return {};
  const size_t open = source.find('{', at + keyword.size());
  const size_t close = source.find('}', open);
  if (open == std::string::npos || close == std::string::npos) return {};
  if (source.find_first_not_of(" \t\r\n", at + keyword.size()) != open) return {};
  const size_t semicolon = source.find_first_not_of(" \t\r\n", close + 1);
  if (semicolon == std::string::npos || source[semicolon] != ';') return {};
  const size_t lineStart = source.rfind('\n', at) + 1;  // npos + 1 = 0
  const std::string qualifiers = source.substr(lineStart, at - lineStart);
  const std::string body = source.substr(open + 1, close - open - 1);

  std::string macros;
  size_t line = 0;
  while (line < body.size()) {
    size_t end = body.find('\n', line);
    if (end == std::string::npos) end = body.size();
    const std::string text = body.substr(line, end - line);
    line = end + 1;
    if (text.find('#') != std::string::npos) continue;  // preprocessor lines stay in the struct
    size_t from = 0;
    for (size_t stop = text.find(';'); stop != std::string::npos;
         from = stop + 1, stop = text.find(';', from)) {
      std::string member = text.substr(from, stop - from);
      if (const size_t bracket = member.find('['); bracket != std::string::npos) member.resize(bracket);
      size_t nameEnd = member.find_last_not_of(" \t");
      if (nameEnd == std::string::npos) return {};
      size_t nameStart = nameEnd;
      while (nameStart > 0 && IsIdentifierChar(member[nameStart - 1])) --nameStart;
      const std::string name = member.substr(nameStart, nameEnd + 1 - nameStart);
      if (name.empty()) return {};
      macros += "#define " + name + " (vemra_batch_blocks[int(" + ProgramCache::kBatchIndexAttribute + ")]." +
                name + ")\n";
    }
  }
  if (macros.empty()) return {};
  return source.substr(0, lineStart) + "struct VemraBatchBlock {" + body + "};\n" + qualifiers + keyword +
         " { VemraBatchBlock vemra_batch_blocks[" + std::to_string(count) + "]; };\nin float " +
         ProgramCache::kBatchIndexAttribute + ";\n" + macros + source.substr(semicolon + 1);
}

void DeletePrograms(const ProgramCache::Program& p) {
  for (GLuint program : {p.name, p.batched, p.clipSpace, p.textureUnits})
    if (program != 0) glDeleteProgram(program);
}

// Splits a source after its #version line (none: the whole source is the body).
std::pair<std::string, std::string> SplitVersion(const std::string& source) {
  const size_t start = source.find_first_not_of(" \t\r\n");
  if (start == std::string::npos || source.compare(start, 8, "#version") != 0) return {{}, source};
  const size_t end = source.find('\n', start);
  if (end == std::string::npos) return {source + "\n", {}};
  return {source.substr(0, end + 1), source.substr(end + 1)};
}

// The clip-space form passing each vertex's texture unit on to the pixel shader: its own main runs
// first under another name. Under `wrapClip` the backend's clip conversion wraps the result again.
std::string TextureUnitVertexSource(const std::string& form, bool wrapClip) {
  const auto [version, body] = SplitVersion(form);
  return version + "in float " + ProgramCache::kTextureIndexAttribute +
         ";\nflat out int vemra_texture_slot;\n#undef main\n#define main vemra_form_main\n" + body +
         "\n#undef main\n" + (wrapClip ? "#define main vemra_shader_main\n" : "") +
         "void main() {\n  vemra_form_main();\n  vemra_texture_slot = int(" +
         ProgramCache::kTextureIndexAttribute + ");\n}\n";
}

size_t CountIdentifier(const std::string& source, const std::string& name) {
  size_t count = 0;
  for (size_t at = source.find(name); at != std::string::npos; at = source.find(name, at + name.size())) {
    const bool startsWord = at == 0 || !IsIdentifierChar(source[at - 1]);
    const size_t end = at + name.size();
    if (startsWord && (end == source.size() || !IsIdentifierChar(source[end]))) ++count;
  }
  return count;
}

// `source` sampling `sampler` from the batch unit its primitive names. The unit is the same for every
// fragment of a primitive, so derivatives within the branches are those of the plain call. Empty when
// the sampler is declared otherwise than `uniform sampler2D name;` or used outside `texture(name, ...)`.
std::string TextureUnitPixelSource(const std::string& source, const std::string& sampler) {
  const std::string declaration = "uniform sampler2D " + sampler + ";";
  const std::string call = "texture(" + sampler + ",";
  const size_t at = source.find(declaration);
  if (at == std::string::npos || source.find(declaration, at + 1) != std::string::npos) return {};
  size_t calls = 0;
  for (size_t c = source.find(call); c != std::string::npos; c = source.find(call, c + 1)) ++calls;
  if (calls == 0 || CountIdentifier(source, sampler) != calls + 1) return {};
  const std::string units = std::to_string(ProgramCache::kBatchTextureUnits);
  std::string function = "uniform sampler2D vemra_units[" + units +
                         "];\nflat in int vemra_texture_slot;\nvec4 vemra_texture(vec2 uv) {\n"
                         "  switch (vemra_texture_slot) {\n";
  for (uint32_t unit = 1; unit < ProgramCache::kBatchTextureUnits; ++unit)
    function += "    case " + std::to_string(unit) + ": return texture(vemra_units[" + std::to_string(unit) +
                "], uv);\n";
  function += "    default: return texture(vemra_units[0], uv);\n  }\n}\n";
  std::string result = source.substr(0, at) + function + source.substr(at + declaration.size());
  for (size_t c = result.find(call); c != std::string::npos; c = result.find(call, c))
    result.replace(c, call.size(), "vemra_texture(");
  return result;
}

// Compiles a vertex-shader variant and links it with `pixel`; 0 on failure.
GLuint LinkVariant(const std::string& source, bool wrapClip, GLuint pixel,
                   const std::vector<ShaderInput>& inputs, std::initializer_list<const char*> extra) {
  const std::string text = VertexSourceForGl(source, wrapClip);
  const char* pointer = text.c_str();
  const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
  glShaderSource(shader, 1, &pointer, nullptr);
  glCompileShader(shader);
  GLint compiled = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  const GLuint program = compiled ? LinkProgram(shader, pixel, inputs, extra) : 0;
  glDeleteShader(shader);  // the program keeps it
  return program;
}

}  // namespace

ProgramCache::Program* ProgramCache::FindLinked(const GlVertexShader& vs, const GlPixelShader& ps) {
  for (auto& p : programs_)
    if (p.vertexShader == vs.id && p.pixelShader == ps.id) return p.name != 0 ? &p : nullptr;
  return nullptr;
}

GLuint ProgramCache::FindOrLinkClipSpace(const GlVertexShader& vs, const GlPixelShader& ps, bool wrapClip,
                                         GLuint inUse) {
  Program* entry = FindLinked(vs, ps);
  if (entry == nullptr) return 0;
  if (entry->clipSpaceTried) return entry->clipSpace;
  entry->clipSpaceTried = true;
  const ClipSpaceForm& form = vs.Desc().clipSpaceForm;
  if (form.source.empty()) return 0;
  const GLuint program = LinkVariant(form.source, wrapClip, ps.name, vs.Desc().inputs,
                                     {kClipPositionInput, kCopiedConstantsInput});
  if (program == 0) return 0;
  BindProgramSlots(program, vs.Desc(), ps.Desc(), inUse);
  entry->clipSpace = program;
  return program;
}

GLuint ProgramCache::FindOrLinkTextureUnits(const GlVertexShader& vs, const GlPixelShader& ps, bool wrapClip,
                                            GLuint inUse) {
  Program* entry = FindLinked(vs, ps);
  if (entry == nullptr) return 0;
  if (entry->textureUnitsTried) return entry->textureUnits;
  entry->textureUnitsTried = true;
  const ClipSpaceForm& form = vs.Desc().clipSpaceForm;
  const auto& textures = ps.Desc().textures;
  if (form.source.empty() || textures.size() != 1 || textures[0].slot != 0) return 0;
  GLint unitsAvailable = 0;
  glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &unitsAvailable);
  if (uint32_t(unitsAvailable) < kBatchTextureBase + kBatchTextureUnits) return 0;
  const std::string pixelSource = TextureUnitPixelSource(ps.Desc().source, textures[0].name);
  if (pixelSource.empty()) return 0;

  const std::string pixelText = PixelSourceForGl(pixelSource);
  const char* pointer = pixelText.c_str();
  const GLuint pixel = glCreateShader(GL_FRAGMENT_SHADER);
  glShaderSource(pixel, 1, &pointer, nullptr);
  glCompileShader(pixel);
  GLint compiled = 0;
  glGetShaderiv(pixel, GL_COMPILE_STATUS, &compiled);
  const GLuint program =
      compiled
          ? LinkVariant(TextureUnitVertexSource(form.source, wrapClip), wrapClip, pixel, vs.Desc().inputs,
                        {kClipPositionInput, kCopiedConstantsInput, kTextureIndexAttribute})
          : 0;
  glDeleteShader(pixel);
  if (program == 0) return 0;
  BindProgramSlots(program, vs.Desc(), ps.Desc(), inUse);
  GLint units[kBatchTextureUnits];
  for (uint32_t unit = 0; unit < kBatchTextureUnits; ++unit) units[unit] = GLint(kBatchTextureBase + unit);
  glUseProgram(program);
  glUniform1iv(glGetUniformLocation(program, "vemra_units"), GLsizei(kBatchTextureUnits), units);
  glUseProgram(inUse);
  entry->textureUnits = program;
  return program;
}

const ProgramCache::Program* ProgramCache::FindOrLinkBatched(const GlVertexShader& vs,
                                                             const GlPixelShader& ps, bool wrapClip,
                                                             GLuint inUse) {
  Program* entry = FindLinked(vs, ps);
  if (entry == nullptr) return nullptr;
  if (entry->batchedTried) return entry->batched != 0 ? entry : nullptr;
  entry->batchedTried = true;
  const auto& blocks = vs.Desc().constantBuffers;
  if (blocks.size() != 1 || blocks[0].slot != 0) return nullptr;
  for (const auto& block : ps.Desc().constantBuffers)
    if (block.name == blocks[0].name) return nullptr;
  const GLuint index = glGetUniformBlockIndex(entry->name, blocks[0].name.c_str());
  if (index == GL_INVALID_INDEX) return nullptr;
  GLint bytes = 0, largest = 0;
  glGetActiveUniformBlockiv(entry->name, index, GL_UNIFORM_BLOCK_DATA_SIZE, &bytes);
  glGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &largest);
  constexpr uint32_t kMostBlocks = 1024;  // enough for a driver draw to outweigh its set-up
  const uint32_t stride = (uint32_t(bytes) + 15u) & ~15u;
  const uint32_t count = stride == 0 ? 0 : std::min(kMostBlocks, uint32_t(largest) / stride);
  if (count < 2) return nullptr;
  const std::string source = BatchedVertexSource(vs.Desc().source, blocks[0].name, count);
  if (source.empty()) return nullptr;

  const GLuint program =
      LinkVariant(source, wrapClip, ps.name, vs.Desc().inputs, {ProgramCache::kBatchIndexAttribute});
  if (program == 0) return nullptr;
  BindProgramSlots(program, vs.Desc(), ps.Desc(), inUse);
  entry->batched = program;
  entry->blockStride = stride;
  entry->maxBlocks = count;
  return entry;
}

ProgramCache::Program ProgramCache::FindOrLink(const GlVertexShader& vs, const GlPixelShader& ps,
                                               GLuint inUse) {
  for (const auto& p : programs_)
    if (p.vertexShader == vs.id && p.pixelShader == ps.id) return p;
  const GLuint program = LinkProgram(vs.name, ps.name, vs.Desc().inputs, {});
  if (program != 0) {
    BindProgramSlots(program, vs.Desc(), ps.Desc(), inUse);
    GLint blocks = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
    for (GLint i = 0; i < blocks; ++i) {
      GLint bytes = 0;
      glGetActiveUniformBlockiv(program, GLuint(i), GL_UNIFORM_BLOCK_DATA_SIZE, &bytes);
      largestUniformBlock_ = std::max(largestUniformBlock_, uint32_t(bytes));
    }
  }
  const bool readsDrawNumbering = vs.Desc().source.find("gl_VertexID") != std::string::npos ||
                                  ps.Desc().source.find("gl_PrimitiveID") != std::string::npos;
  const std::string& pixel = ps.Desc().source;
  const bool readsWindowPosition = pixel.find("gl_FragCoord") != std::string::npos ||
                                   pixel.find("dFdy") != std::string::npos ||
                                   pixel.find("gl_PointCoord") != std::string::npos ||
                                   pixel.find("interpolateAtOffset") != std::string::npos;
  programs_.push_back({vs.id, ps.id, program, readsDrawNumbering, readsWindowPosition});
  return programs_.back();
}

bool ProgramCache::ForgetShader(uint64_t shader, GLuint inUse) {
  bool wasInUse = false;
  std::erase_if(programs_, [&](const Program& p) {
    if (p.vertexShader != shader && p.pixelShader != shader) return false;
    if (p.name == inUse || (p.batched != 0 && p.batched == inUse) ||
        (p.clipSpace != 0 && p.clipSpace == inUse))
      wasInUse = true;
    DeletePrograms(p);
    return true;
  });
  return wasInUse;
}

void ProgramCache::DeleteAll() {
  for (const Program& p : programs_) DeletePrograms(p);
  programs_.clear();
}

}  // namespace vemra::gpu::gl
