// The graphics device on Direct3D 11: each call of the renderer becomes the
// matching Direct3D call; every object is held by its id until released.
#include "platform/gpu_device.h"

#include <d3d11.h>
#include <d3d11_3.h>
#include <d3dcompiler.h>
#include <dxgi1_2.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace platform {
namespace {

// Asks for the debug layer's reports (it must be installed).
constexpr const char* kDebugVariable = "VELMIRE_GPU_DEBUG";

// Releases one reference and nulls the pointer, so a second call on the same variable does
// nothing.
template <typename T>
void releaseCom(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

// The typeless formats let one texture take differently typed views, such as a D32Float depth view
// and an R32Float shader view. A value outside the switch gives DXGI_FORMAT_UNKNOWN.
DXGI_FORMAT dxgiFormat(GpuFormat format) {
  switch (format) {
    case GpuFormat::kR8Unorm: return DXGI_FORMAT_R8_UNORM;
    case GpuFormat::kR8G8B8A8Unorm: return DXGI_FORMAT_R8G8B8A8_UNORM;
    case GpuFormat::kR32Typeless: return DXGI_FORMAT_R32_TYPELESS;
    case GpuFormat::kR16G16B16A16Snorm: return DXGI_FORMAT_R16G16B16A16_SNORM;
    case GpuFormat::kR16G16B16A16Float: return DXGI_FORMAT_R16G16B16A16_FLOAT;
    case GpuFormat::kR16Typeless: return DXGI_FORMAT_R16_TYPELESS;
    case GpuFormat::kR32Float: return DXGI_FORMAT_R32_FLOAT;
    case GpuFormat::kR16Unorm: return DXGI_FORMAT_R16_UNORM;
    case GpuFormat::kD32Float: return DXGI_FORMAT_D32_FLOAT;
    case GpuFormat::kD16Unorm: return DXGI_FORMAT_D16_UNORM;
  }
  return DXGI_FORMAT_UNKNOWN;
}

// Values outside the switch fall back to zero here, to add for the operation and to always for
// comparisons.
D3D11_BLEND blendFactor(GpuBlendFactor factor) {
  switch (factor) {
    case GpuBlendFactor::kZero: return D3D11_BLEND_ZERO;
    case GpuBlendFactor::kOne: return D3D11_BLEND_ONE;
    case GpuBlendFactor::kSourceAlpha: return D3D11_BLEND_SRC_ALPHA;
    case GpuBlendFactor::kInverseSourceAlpha: return D3D11_BLEND_INV_SRC_ALPHA;
    case GpuBlendFactor::kSource1Alpha: return D3D11_BLEND_SRC1_ALPHA;
    case GpuBlendFactor::kInverseSource1Alpha: return D3D11_BLEND_INV_SRC1_ALPHA;
  }
  return D3D11_BLEND_ZERO;
}

D3D11_BLEND_OP blendOp(GpuBlendOp op) {
  switch (op) {
    case GpuBlendOp::kAdd: return D3D11_BLEND_OP_ADD;
    case GpuBlendOp::kSubtract: return D3D11_BLEND_OP_SUBTRACT;
    case GpuBlendOp::kReverseSubtract: return D3D11_BLEND_OP_REV_SUBTRACT;
    case GpuBlendOp::kMax: return D3D11_BLEND_OP_MAX;
  }
  return D3D11_BLEND_OP_ADD;
}

D3D11_COMPARISON_FUNC comparison(GpuCompare compare) {
  switch (compare) {
    case GpuCompare::kNever: return D3D11_COMPARISON_NEVER;
    case GpuCompare::kAlways: return D3D11_COMPARISON_ALWAYS;
    case GpuCompare::kGreaterEqual: return D3D11_COMPARISON_GREATER_EQUAL;
    case GpuCompare::kGreater: return D3D11_COMPARISON_GREATER;
  }
  return D3D11_COMPARISON_ALWAYS;
}

// Each portable bit is translated on its own; unlisted bits are dropped, so 0 gives no bind flags.
UINT bindFlags(u32 bind) {
  UINT flags = 0;
  if (bind & kGpuBindVertex) flags |= D3D11_BIND_VERTEX_BUFFER;
  if (bind & kGpuBindConstant) flags |= D3D11_BIND_CONSTANT_BUFFER;
  if (bind & kGpuBindShaderResource) flags |= D3D11_BIND_SHADER_RESOURCE;
  if (bind & kGpuBindUnordered) flags |= D3D11_BIND_UNORDERED_ACCESS;
  if (bind & kGpuBindRenderTarget) flags |= D3D11_BIND_RENDER_TARGET;
  if (bind & kGpuBindDepthStencil) flags |= D3D11_BIND_DEPTH_STENCIL;
  return flags;
}

D3D11_TEXTURE_ADDRESS_MODE addressMode(GpuAddress address) {
  return address == GpuAddress::kWrap ? D3D11_TEXTURE_ADDRESS_WRAP : D3D11_TEXTURE_ADDRESS_CLAMP;
}

// Ids are positions in objects_ plus one, so the first object kept gets 1. Released ids go to
// free_ and are handed out again, most recent first. Every entry records its Kind, and each lookup
// checks it.
class D3d11Device final : public GpuDevice {
public:
  // Kept objects are released before the context and device.
  ~D3d11Device() override {
    for (Entry& entry : objects_) releaseCom(entry.object);
    releaseDevice();
  }

  // Any earlier device and context are released first, so a second call replaces them. Feature
  // level 11_1 is asked for before 11_0.
  bool createDevice() override {
    releaseDevice();
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    // The variable only has to exist; any value, even an empty one, turns on the debug layer.
    const UINT flags = std::getenv(kDebugVariable) != nullptr ? D3D11_CREATE_DEVICE_DEBUG : 0;
    if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, flags, levels,
                                 static_cast<UINT>(std::size(levels)), D3D11_SDK_VERSION, &device_, nullptr, &context_)))
      return false;
    // Every draw is a triangle list.
    context_->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    return true;
  }
  void releaseDevice() override {
    releaseCom(context_);
    releaseCom(device_);
  }

  // Feature checks dereference device_, so createDevice must have succeeded first.
  bool hasRasterizerOrderedViews() override {
    D3D11_FEATURE_DATA_D3D11_OPTIONS2 options{};
    return SUCCEEDED(device_->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS2, &options, sizeof(options))) &&
           options.ROVsSupported;
  }
  bool canMapNoOverwriteOnShaderResource() override {
    D3D11_FEATURE_DATA_D3D11_OPTIONS options{};
    return SUCCEEDED(device_->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS, &options, sizeof(options))) &&
           options.MapNoOverwriteOnDynamicBufferSRV;
  }
  bool hasDoubles() override {
    D3D11_FEATURE_DATA_DOUBLES doubles{};
    return SUCCEEDED(device_->CheckFeatureSupport(D3D11_FEATURE_DOUBLES, &doubles, sizeof(doubles))) &&
           doubles.DoublePrecisionFloatShaderOps;
  }

  GpuId createBuffer(const GpuBufferDesc& d) override {
    // ByteWidth is a UINT, so larger sizes are refused rather than cut short.
    if (d.bytes > UINT32_MAX) return kNoGpuObject;
    D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = static_cast<UINT>(d.bytes);
    desc.BindFlags = bindFlags(d.bind);
    // The stride matters only for structured buffers; structured views read their element size
    // from here.
    desc.StructureByteStride = d.stride;
    switch (d.usage) {
      case GpuUsage::kDefault: desc.Usage = D3D11_USAGE_DEFAULT; break;
      case GpuUsage::kImmutable: desc.Usage = D3D11_USAGE_IMMUTABLE; break;
      case GpuUsage::kDynamic:
        desc.Usage = D3D11_USAGE_DYNAMIC;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        break;
      case GpuUsage::kStaging:
        desc.Usage = D3D11_USAGE_STAGING;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        break;
    }
    if (d.misc & kGpuMiscRaw) desc.MiscFlags |= D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS;
    if (d.misc & kGpuMiscStructured) desc.MiscFlags |= D3D11_RESOURCE_MISC_BUFFER_STRUCTURED;
    // Default buffers start zero-filled.
    std::vector<u8> zeros;
    const void* initial = d.initial;
    // Immutable buffers get no zero fill, so they need d.initial from the caller.
    if (initial == nullptr && d.usage == GpuUsage::kDefault) {
      // The vector must live until CreateBuffer has copied it; a 256-byte default buffer without
      // initial data is made from 256 zero bytes.
      zeros.assign(d.bytes, 0);
      initial = zeros.data();
    }
    // Pitches are unused for buffers.
    const D3D11_SUBRESOURCE_DATA data{initial, 0, 0};
    ID3D11Buffer* buffer = nullptr;
    if (FAILED(device_->CreateBuffer(&desc, initial != nullptr ? &data : nullptr, &buffer))) return kNoGpuObject;
    // The buffer is stored as both object and resource, so resourceOf and bufferOf can find it.
    return keep(Kind::kResource, buffer, buffer);
  }

  GpuId createShaderResourceView(GpuId resourceId, const GpuViewDesc& v) override {
    D3D11_SHADER_RESOURCE_VIEW_DESC desc{};
    switch (v.kind) {
      case GpuViewKind::kRaw:
        // Raw views count 32-bit words: a 1024-byte raw buffer is viewed with elements 256.
        desc.Format = DXGI_FORMAT_R32_TYPELESS;
        desc.ViewDimension = D3D11_SRV_DIMENSION_BUFFEREX;
        desc.BufferEx.NumElements = v.elements;
        desc.BufferEx.Flags = D3D11_BUFFEREX_SRV_FLAG_RAW;
        break;
      case GpuViewKind::kStructured:
        // Structured views take their element size from the buffer's StructureByteStride.
        desc.Format = DXGI_FORMAT_UNKNOWN;
        desc.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
        desc.Buffer.NumElements = v.elements;
        break;
      case GpuViewKind::kTexture:
        desc.Format = dxgiFormat(v.format);
        desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
        desc.Texture2D.MipLevels = 1;
        break;
    }
    ID3D11ShaderResourceView* view = nullptr;
    // Only resource entries carry a resource, so the id of a view or state gives null and the call
    // fails.
    ID3D11Resource* resource = resourceOf(resourceId);
    if (resource == nullptr || FAILED(device_->CreateShaderResourceView(resource, &desc, &view))) return kNoGpuObject;
    return keep(Kind::kShaderResource, view);
  }

  GpuId createUnorderedView(GpuId resourceId, const GpuViewDesc& v) override {
    D3D11_UNORDERED_ACCESS_VIEW_DESC desc{};
    switch (v.kind) {
      // Raw unordered views need a buffer made with kGpuMiscRaw.
      case GpuViewKind::kRaw:
        desc.Format = DXGI_FORMAT_R32_TYPELESS;
        desc.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
        desc.Buffer.NumElements = v.elements;
        desc.Buffer.Flags = D3D11_BUFFER_UAV_FLAG_RAW;
        break;
      case GpuViewKind::kStructured:
        desc.Format = DXGI_FORMAT_UNKNOWN;
        desc.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
        desc.Buffer.NumElements = v.elements;
        break;
      case GpuViewKind::kTexture:
        desc.Format = dxgiFormat(v.format);
        desc.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2D;
        break;
    }
    ID3D11UnorderedAccessView* view = nullptr;
    ID3D11Resource* resource = resourceOf(resourceId);
    if (resource == nullptr || FAILED(device_->CreateUnorderedAccessView(resource, &desc, &view))) return kNoGpuObject;
    return keep(Kind::kUnordered, view);
  }

  GpuId createTexture(const GpuTextureDesc& d) override {
    D3D11_TEXTURE2D_DESC desc{};
    // Textures have one mip level and one array slice. A samples count above 1 makes a
    // multisampled texture at quality 0.
    desc.Width = d.width;
    desc.Height = d.height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = dxgiFormat(d.format);
    desc.SampleDesc.Count = d.samples;
    desc.BindFlags = bindFlags(d.bind);
    // Usages other than staging, dynamic and immutable among them, become default textures without
    // CPU access.
    if (d.usage == GpuUsage::kStaging) {
      desc.Usage = D3D11_USAGE_STAGING;
      desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    } else {
      desc.Usage = D3D11_USAGE_DEFAULT;
    }
    ID3D11Texture2D* texture = nullptr;
    if (FAILED(device_->CreateTexture2D(&desc, nullptr, &texture))) return kNoGpuObject;
    return keep(Kind::kResource, texture, texture);
  }

  GpuId createRenderTargetView(GpuId texture) override {
    ID3D11RenderTargetView* view = nullptr;
    ID3D11Resource* resource = resourceOf(texture);
    // A null description takes format and dimension from the texture, so the texture must have a
    // typed format.
    if (resource == nullptr || FAILED(device_->CreateRenderTargetView(resource, nullptr, &view))) return kNoGpuObject;
    return keep(Kind::kRenderTarget, view);
  }

  GpuId createDepthStencilView(GpuId texture, GpuFormat format) override {
    D3D11_DEPTH_STENCIL_VIEW_DESC desc{};
    // The format is passed apart from the texture because a typeless texture needs a typed depth
    // format, such as kD32Float over kR32Typeless.
    desc.Format = dxgiFormat(format);
    desc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
    ID3D11DepthStencilView* view = nullptr;
    ID3D11Resource* resource = resourceOf(texture);
    if (resource == nullptr || FAILED(device_->CreateDepthStencilView(resource, &desc, &view))) return kNoGpuObject;
    return keep(Kind::kDepthStencil, view);
  }

  bool compile(std::string_view source, const char* target, std::vector<u8>& code, std::string& message) override {
    ID3DBlob* compiled = nullptr;
    ID3DBlob* errors = nullptr;
    // Sources are compiled with entry point "main", no file name, macros or includes, at the
    // highest optimisation level.
    const HRESULT result = D3DCompile(source.data(), source.size(), nullptr, nullptr, nullptr, "main", target,
                                      D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, &compiled, &errors);
    // The message is kept even on success, so warnings reach the caller; trailing NULs and
    // newlines are trimmed.
    message.clear();
    if (errors != nullptr && errors->GetBufferSize() > 0)
      message.assign(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize());
    while (!message.empty() && (message.back() == '\0' || message.back() == '\n')) message.pop_back();
    releaseCom(errors);
    // On failure code is left as it was.
    if (FAILED(result) || compiled == nullptr) {
      releaseCom(compiled);
      return false;
    }
    const auto* bytes = static_cast<const u8*>(compiled->GetBufferPointer());
    code.assign(bytes, bytes + compiled->GetBufferSize());
    releaseCom(compiled);
    return true;
  }

  GpuId createProgram(GpuStage stage, std::span<const u8> code) override {
    // A stage outside the switch makes nothing.
    switch (stage) {
      case GpuStage::kVertex: {
        ID3D11VertexShader* shader = nullptr;
        if (FAILED(device_->CreateVertexShader(code.data(), code.size(), nullptr, &shader))) return kNoGpuObject;
        return keep(Kind::kVertexProgram, shader);
      }
      case GpuStage::kPixel: {
        ID3D11PixelShader* shader = nullptr;
        if (FAILED(device_->CreatePixelShader(code.data(), code.size(), nullptr, &shader))) return kNoGpuObject;
        return keep(Kind::kPixelProgram, shader);
      }
      case GpuStage::kCompute: {
        ID3D11ComputeShader* shader = nullptr;
        if (FAILED(device_->CreateComputeShader(code.data(), code.size(), nullptr, &shader))) return kNoGpuObject;
        return keep(Kind::kComputeProgram, shader);
      }
    }
    return kNoGpuObject;
  }

  GpuId createInputLayout(std::span<const GpuVertexElement> elements, std::span<const u8> vertexCode) override {
    std::vector<D3D11_INPUT_ELEMENT_DESC> descs;
    for (const GpuVertexElement& e : elements) {
      static constexpr DXGI_FORMAT kFloats[] = {DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32G32_FLOAT,
                                                DXGI_FORMAT_R32G32B32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT};
      // A single bad element fails the whole layout.
      if (e.components < 1 || e.components > 4) return kNoGpuObject;
      // A kUint element is always one 32-bit unsigned value, whatever its component count; a float
      // element with 3 components becomes R32G32B32_FLOAT.
      const DXGI_FORMAT format =
          e.type == GpuVertexElement::Type::kUint ? DXGI_FORMAT_R32_UINT : kFloats[e.components - 1];
      // Each element reads from vertex buffer slot 0 at its offset, once per vertex. The semantic
      // text is used only during this call.
      descs.push_back({e.semantic, 0, format, 0, e.offset, D3D11_INPUT_PER_VERTEX_DATA, 0});
    }
    ID3D11InputLayout* layout = nullptr;
    // The layout is checked against the vertex program's input signature, so vertexCode must be
    // that program's bytecode.
    if (FAILED(device_->CreateInputLayout(descs.data(), static_cast<UINT>(descs.size()), vertexCode.data(),
                                          vertexCode.size(), &layout)))
      return kNoGpuObject;
    return keep(Kind::kInputLayout, layout);
  }

  GpuId createBlendState(const GpuBlendDesc& d) override {
    D3D11_BLEND_DESC desc{};
    // Only target 0 is filled; with independent blending left off, its settings apply to every
    // bound target.
    D3D11_RENDER_TARGET_BLEND_DESC& target = desc.RenderTarget[0];
    target.BlendEnable = d.enable ? TRUE : FALSE;
    target.SrcBlend = blendFactor(d.sourceColour);
    target.DestBlend = blendFactor(d.destinationColour);
    target.BlendOp = blendOp(d.colourOp);
    target.SrcBlendAlpha = blendFactor(d.sourceAlpha);
    target.DestBlendAlpha = blendFactor(d.destinationAlpha);
    target.BlendOpAlpha = blendOp(d.alphaOp);
    // Bits above the four colour channels are masked off.
    target.RenderTargetWriteMask = static_cast<UINT8>(d.writeMask & kGpuWriteAll);
    ID3D11BlendState* state = nullptr;
    if (FAILED(device_->CreateBlendState(&desc, &state))) return kNoGpuObject;
    return keep(Kind::kBlendState, state);
  }

  GpuId createRasterizerState(bool scissor) override {
    D3D11_RASTERIZER_DESC desc{};
    // Triangles are never culled and depth is not clipped; only the scissor test can be chosen.
    desc.FillMode = D3D11_FILL_SOLID;
    desc.CullMode = D3D11_CULL_NONE;
    desc.DepthClipEnable = FALSE;
    desc.ScissorEnable = scissor ? TRUE : FALSE;
    desc.MultisampleEnable = FALSE;
    ID3D11RasterizerState* state = nullptr;
    if (FAILED(device_->CreateRasterizerState(&desc, &state))) return kNoGpuObject;
    return keep(Kind::kRasterizerState, state);
  }

  GpuId createDepthStencilState(const GpuDepthDesc& d) override {
    D3D11_DEPTH_STENCIL_DESC desc{};
    desc.DepthEnable = d.test || d.write ? TRUE : FALSE;  // writing needs the test on, passing always
    desc.DepthWriteMask = d.write ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
    // Example: write on and test off gives DepthEnable TRUE with ALWAYS, so every fragment writes
    // its depth.
    desc.DepthFunc = d.test ? comparison(d.compare) : D3D11_COMPARISON_ALWAYS;
    desc.StencilEnable = FALSE;
    ID3D11DepthStencilState* state = nullptr;
    if (FAILED(device_->CreateDepthStencilState(&desc, &state))) return kNoGpuObject;
    return keep(Kind::kDepthState, state);
  }

  GpuId createSampler(const GpuSamplerDesc& d) override {
    D3D11_SAMPLER_DESC desc{};
    desc.Filter = d.filter == GpuFilter::kPoint ? D3D11_FILTER_MIN_MAG_MIP_POINT : D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    desc.AddressU = addressMode(d.u);
    desc.AddressV = addressMode(d.v);
    desc.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    // The comparison function is ignored for these filters, and MaxLOD leaves every mip level
    // reachable.
    desc.ComparisonFunc = D3D11_COMPARISON_NEVER;
    desc.MaxLOD = D3D11_FLOAT32_MAX;
    ID3D11SamplerState* state = nullptr;
    if (FAILED(device_->CreateSamplerState(&desc, &state))) return kNoGpuObject;
    return keep(Kind::kSampler, state);
  }

  GpuId createQuery(GpuQueryKind kind) override {
    D3D11_QUERY_DESC desc{};
    // Any kind other than kTimestamp makes a disjoint query, which brackets timestamps and gives
    // their tick frequency.
    desc.Query = kind == GpuQueryKind::kTimestamp ? D3D11_QUERY_TIMESTAMP : D3D11_QUERY_TIMESTAMP_DISJOINT;
    ID3D11Query* query = nullptr;
    if (FAILED(device_->CreateQuery(&desc, &query))) return kNoGpuObject;
    return keep(kind == GpuQueryKind::kTimestamp ? Kind::kTimestamp : Kind::kDisjoint, query);
  }

  GpuId createSwapChain(void* window) override {
    const HWND hwnd = static_cast<HWND>(window);
    IDXGIDevice* dxgiDevice = nullptr;
    IDXGIAdapter* adapter = nullptr;
    IDXGIFactory2* factory = nullptr;
    IDXGISwapChain1* swapChain = nullptr;
    // The factory is taken from the adapter that made the device, since the swap chain must come
    // from the same factory.
    if (SUCCEEDED(device_->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(&dxgiDevice))) &&
        SUCCEEDED(dxgiDevice->GetAdapter(&adapter)) &&
        SUCCEEDED(adapter->GetParent(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(&factory)))) {
      // Width and height stay 0, so the buffers take the window's client size; two flip-discard
      // buffers are used.
      DXGI_SWAP_CHAIN_DESC1 desc{};
      desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
      desc.SampleDesc.Count = 1;
      desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
      desc.BufferCount = 2;
      desc.Scaling = DXGI_SCALING_STRETCH;
      desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
      if (SUCCEEDED(factory->CreateSwapChainForHwnd(device_, hwnd, &desc, nullptr, nullptr, &swapChain)))
        factory->MakeWindowAssociation(hwnd, DXGI_MWA_NO_ALT_ENTER);
    }
    // The helper interfaces are released whether or not creation succeeded; on failure no id is
    // kept.
    releaseCom(factory);
    releaseCom(adapter);
    releaseCom(dxgiDevice);
    return swapChain != nullptr ? keep(Kind::kSwapChain, swapChain) : kNoGpuObject;
  }

  bool windowSize(GpuId swapChainId, u32& width, u32& height) override {
    auto* swapChain = as<IDXGISwapChain1>(swapChainId, Kind::kSwapChain);
    HWND window = nullptr;
    RECT client{};
    // The size is the client area of the window the swap chain was made for, not the buffer size.
    if (swapChain == nullptr || FAILED(swapChain->GetHwnd(&window)) || !GetClientRect(window, &client)) return false;
    width = static_cast<u32>(client.right - client.left);
    height = static_cast<u32>(client.bottom - client.top);
    return true;
  }

  // Every back-buffer view must be released before this call and a new one made with
  // createBackBufferView after it.
  bool resizeSwapChain(GpuId swapChainId, u32 width, u32 height) override {
    auto* swapChain = as<IDXGISwapChain1>(swapChainId, Kind::kSwapChain);
    if (swapChain == nullptr) return false;
    // Views released but not yet destroyed by the context still hold the buffers.
    context_->Flush();
    // A count of 0 and DXGI_FORMAT_UNKNOWN keep the current buffer count and format.
    return SUCCEEDED(swapChain->ResizeBuffers(0, width, height, DXGI_FORMAT_UNKNOWN, 0));
  }

  GpuId createBackBufferView(GpuId swapChainId) override {
    auto* swapChain = as<IDXGISwapChain1>(swapChainId, Kind::kSwapChain);
    ID3D11Texture2D* buffer = nullptr;
    ID3D11RenderTargetView* view = nullptr;
    if (swapChain != nullptr &&
        SUCCEEDED(swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&buffer))))
      if (FAILED(device_->CreateRenderTargetView(buffer, nullptr, &view))) view = nullptr;
    releaseCom(buffer);
    return view != nullptr ? keep(Kind::kRenderTarget, view) : kNoGpuObject;
  }

  void present(GpuId swapChainId) override {
    // Sync interval 0 presents without waiting for vertical blank.
    if (auto* swapChain = as<IDXGISwapChain1>(swapChainId, Kind::kSwapChain)) swapChain->Present(0, 0);
  }

  GpuMapped map(GpuId resourceId, GpuMapMode mode) override {
    // GpuMapMode indexes this table, so its order must stay discard, no-overwrite, read.
    static constexpr D3D11_MAP kTypes[] = {D3D11_MAP_WRITE_DISCARD, D3D11_MAP_WRITE_NO_OVERWRITE, D3D11_MAP_READ};
    ID3D11Resource* resource = resourceOf(resourceId);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // A failed or unknown map returns an empty GpuMapped and must not be unmapped.
    if (resource == nullptr || FAILED(context_->Map(resource, 0, kTypes[static_cast<int>(mode)], 0, &mapped)))
      return {};
    // RowPitch is the byte distance between texture rows; for buffers it covers the whole buffer.
    return {mapped.pData, mapped.RowPitch};
  }

  void unmap(GpuId resourceId) override {
    if (ID3D11Resource* resource = resourceOf(resourceId)) context_->Unmap(resource, 0);
  }

  // An id of another kind casts to null and so unbinds the stage.
  void bindProgram(GpuStage stage, GpuId program) override {
    switch (stage) {
      case GpuStage::kVertex:
        context_->VSSetShader(as<ID3D11VertexShader>(program, Kind::kVertexProgram), nullptr, 0);
        break;
      case GpuStage::kPixel:
        context_->PSSetShader(as<ID3D11PixelShader>(program, Kind::kPixelProgram), nullptr, 0);
        break;
      case GpuStage::kCompute:
        context_->CSSetShader(as<ID3D11ComputeShader>(program, Kind::kComputeProgram), nullptr, 0);
        break;
    }
  }

  void bindShaderResources(GpuStage stage, u32 firstSlot, std::span<const GpuId> ids) override {
    std::array<ID3D11ShaderResourceView*, D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT> views{};
    // Example: with firstSlot 126 and 3 ids, 129 slots would be needed, so nothing is bound. Ids
    // that are not shader-resource views bind null.
    if (firstSlot > views.size() || ids.size() > views.size() - firstSlot) return;
    // The array is filled from index 0 because its first entry goes to firstSlot.
    for (size_t i = 0; i < ids.size(); ++i) views[i] = as<ID3D11ShaderResourceView>(ids[i], Kind::kShaderResource);
    const UINT count = static_cast<UINT>(ids.size());
    switch (stage) {
      case GpuStage::kVertex: context_->VSSetShaderResources(firstSlot, count, views.data()); break;
      case GpuStage::kPixel: context_->PSSetShaderResources(firstSlot, count, views.data()); break;
      case GpuStage::kCompute: context_->CSSetShaderResources(firstSlot, count, views.data()); break;
    }
  }

  void bindUnorderedViews(u32 firstSlot, std::span<const GpuId> ids) override {
    std::array<ID3D11UnorderedAccessView*, D3D11_PS_CS_UAV_REGISTER_COUNT> views{};
    if (firstSlot > views.size() || ids.size() > views.size() - firstSlot) return;
    for (size_t i = 0; i < ids.size(); ++i) views[i] = as<ID3D11UnorderedAccessView>(ids[i], Kind::kUnordered);
    // Unordered views bind only to the compute stage; the null counts leave append counters as
    // they are.
    context_->CSSetUnorderedAccessViews(firstSlot, static_cast<UINT>(ids.size()), views.data(), nullptr);
  }

  void bindConstantBuffer(GpuStage stage, u32 slot, GpuId id) override {
    // Ids that are not buffers bind null in the slot.
    ID3D11Buffer* buffer = bufferOf(id);
    switch (stage) {
      case GpuStage::kVertex: context_->VSSetConstantBuffers(slot, 1, &buffer); break;
      case GpuStage::kPixel: context_->PSSetConstantBuffers(slot, 1, &buffer); break;
      case GpuStage::kCompute: context_->CSSetConstantBuffers(slot, 1, &buffer); break;
    }
  }

  void bindSampler(GpuStage stage, u32 slot, GpuId id) override {
    ID3D11SamplerState* sampler = as<ID3D11SamplerState>(id, Kind::kSampler);
    switch (stage) {
      case GpuStage::kVertex: context_->VSSetSamplers(slot, 1, &sampler); break;
      case GpuStage::kPixel: context_->PSSetSamplers(slot, 1, &sampler); break;
      case GpuStage::kCompute: context_->CSSetSamplers(slot, 1, &sampler); break;
    }
  }

  void bindTargets(const GpuTargets& t) override {
    ID3D11RenderTargetView* target = as<ID3D11RenderTargetView>(t.renderTarget, Kind::kRenderTarget);
    ID3D11DepthStencilView* depth = as<ID3D11DepthStencilView>(t.depthStencil, Kind::kDepthStencil);
    // Every unordered slot above the render target is set, so that views of
    // an earlier draw do not stay bound.
    const UINT first = target != nullptr ? 1 : 0;
    std::array<ID3D11UnorderedAccessView*, D3D11_PS_CS_UAV_REGISTER_COUNT> views{};
    // An unorderedSlot below first is dropped: with a target bound and slot 0, no unordered view
    // is bound.
    if (t.unorderedSlot >= first && t.unorderedSlot < views.size())
      views[t.unorderedSlot] = as<ID3D11UnorderedAccessView>(t.unordered, Kind::kUnordered);
    context_->OMSetRenderTargetsAndUnorderedAccessViews(first, target != nullptr ? &target : nullptr, depth, first,
                                                        static_cast<UINT>(views.size()) - first, views.data() + first,
                                                        nullptr);
  }

  void bindBlendState(GpuId state) override {
    // A null blend factor means 1 for each channel, and all samples are written.
    context_->OMSetBlendState(as<ID3D11BlendState>(state, Kind::kBlendState), nullptr, 0xFFFFFFFFu);
  }
  void bindDepthStencilState(GpuId state) override {
    // The stencil reference is 0; stencil is disabled in every state made here.
    context_->OMSetDepthStencilState(as<ID3D11DepthStencilState>(state, Kind::kDepthState), 0);
  }
  void bindRasterizerState(GpuId state) override {
    context_->RSSetState(as<ID3D11RasterizerState>(state, Kind::kRasterizerState));
  }
  void setViewport(const GpuViewport& v) override {
    // Depth always spans 0 to 1.
    const D3D11_VIEWPORT viewport{v.x, v.y, v.width, v.height, 0.0f, 1.0f};
    context_->RSSetViewports(1, &viewport);
  }
  void setScissor(const GpuRect& r) override {
    const D3D11_RECT rect{static_cast<LONG>(r.left), static_cast<LONG>(r.top), static_cast<LONG>(r.right),
                          static_cast<LONG>(r.bottom)};
    // The rectangle takes effect only with a rasterizer state made with scissor on.
    context_->RSSetScissorRects(1, &rect);
  }
  void bindInputLayout(GpuId layout) override {
    context_->IASetInputLayout(as<ID3D11InputLayout>(layout, Kind::kInputLayout));
  }
  void bindVertexBuffer(GpuId id, u32 stride, u32 offset) override {
    // Only input slot 0 is used, matching the input layouts made above.
    ID3D11Buffer* buffer = bufferOf(id);
    const UINT strides[] = {stride};
    const UINT offsets[] = {offset};
    context_->IASetVertexBuffers(0, 1, &buffer, strides, offsets);
  }

  void clearRenderTarget(GpuId view, const std::array<float, 4>& rgba) override {
    if (auto* target = as<ID3D11RenderTargetView>(view, Kind::kRenderTarget))
      context_->ClearRenderTargetView(target, rgba.data());
  }
  // Groups follow the compute program and views already bound; vertex draws use the primitive
  // topology set in createDevice.
  void dispatch(u32 x, u32 y, u32 z) override { context_->Dispatch(x, y, z); }
  void draw(u32 vertexCount, u32 firstVertex) override { context_->Draw(vertexCount, firstVertex); }

  void copyBuffer(GpuId destination, u64 destinationOffset, GpuId source, u64 sourceOffset, u64 bytes) override {
    ID3D11Buffer* to = bufferOf(destination);
    ID3D11Buffer* from = bufferOf(source);
    // Both ranges are checked against their buffers first, so the UINT casts below cannot pass
    // ByteWidth; zero bytes copy nothing.
    if (to == nullptr || from == nullptr || !fits(to, destinationOffset, bytes) || !fits(from, sourceOffset, bytes) ||
        bytes == 0)
      return;
    // The box is in bytes: source offset 16 and 64 bytes copy bytes 16 to 80.
    const D3D11_BOX box{static_cast<UINT>(sourceOffset), 0, 0, static_cast<UINT>(sourceOffset + bytes), 1, 1};
    context_->CopySubresourceRegion(to, 0, static_cast<UINT>(destinationOffset), 0, 0, from, 0, &box);
  }

  void copyTexture(GpuId destination, u32 x, u32 y, GpuId source, const GpuRect& r) override {
    ID3D11Texture2D* to = textureOf(destination);
    ID3D11Texture2D* from = textureOf(source);
    if (to == nullptr || from == nullptr || r.right <= r.left || r.bottom <= r.top) return;
    D3D11_TEXTURE2D_DESC toDesc{}, fromDesc{};
    to->GetDesc(&toDesc);
    from->GetDesc(&fromDesc);
    // Example: r from (10,10) to (30,20) copies 20 by 10 texels to x,y, so x + 20 must fit the
    // destination width.
    const u64 width = r.right - r.left, height = r.bottom - r.top;
    if (r.right > fromDesc.Width || r.bottom > fromDesc.Height || x + width > toDesc.Width ||
        y + height > toDesc.Height)
      return;
    const D3D11_BOX box{r.left, r.top, 0, r.right, r.bottom, 1};
    context_->CopySubresourceRegion(to, 0, x, y, 0, from, 0, &box);
  }

  void resolve(GpuId destination, GpuId source, GpuFormat format) override {
    ID3D11Resource* to = resourceOf(destination);
    ID3D11Resource* from = resourceOf(source);
    // Multisampled source to single-sample destination, with a format both share.
    if (to != nullptr && from != nullptr) context_->ResolveSubresource(to, 0, from, 0, dxgiFormat(format));
  }

  void beginQuery(GpuId id) override {
    // Only disjoint queries have a begin; a timestamp is taken at its end alone.
    if (auto* query = as<ID3D11Query>(id, Kind::kDisjoint)) context_->Begin(query);
  }
  void endQuery(GpuId id) override {
    if (auto* query = queryOf(id)) context_->End(query);
  }
  GpuQueryState queryData(GpuId id, GpuQueryData& data) override {
    ID3D11Query* query = queryOf(id);
    if (query == nullptr) return GpuQueryState::kFailed;
    HRESULT result;
    if (objects_[id - 1].kind == Kind::kTimestamp) {
      UINT64 ticks = 0;
      result = context_->GetData(query, &ticks, sizeof(ticks), 0);
      if (result == S_OK) data.ticks = ticks;
    } else {
      D3D11_QUERY_DATA_TIMESTAMP_DISJOINT disjoint{};
      result = context_->GetData(query, &disjoint, sizeof(disjoint), 0);
      if (result == S_OK) {
        data.frequency = disjoint.Frequency;
        data.disjoint = disjoint.Disjoint != FALSE;
      }
    }
    // S_FALSE means the result is not ready, so callers poll again later. Ticks divided by
    // frequency give seconds: 2,000,000 ticks at 1,000,000,000 Hz is 2 ms. A true disjoint flag
    // makes the ticks of that interval unreliable.
    return result == S_OK ? GpuQueryState::kReady : result == S_FALSE ? GpuQueryState::kPending : GpuQueryState::kFailed;
  }

  void release(GpuId object) override {
    // Unknown ids and ids already released are ignored, so an id cannot enter free_ twice.
    if (object == kNoGpuObject || object > objects_.size() || objects_[object - 1].object == nullptr) return;
    Entry& entry = objects_[object - 1];
    releaseCom(entry.object);
    // The cleared entry has kind kNone, so a stale id binds nothing until it is handed out again.
    entry = {};
    free_.push_back(object);
  }

private:
  // What an object is, so that an id of the wrong kind binds nothing.
  enum class Kind {
    kNone,
    kResource,
    kShaderResource,
    kUnordered,
    kRenderTarget,
    kDepthStencil,
    kVertexProgram,
    kPixelProgram,
    kComputeProgram,
    kInputLayout,
    kBlendState,
    kRasterizerState,
    kDepthState,
    kSampler,
    kTimestamp,
    kDisjoint,
    kSwapChain,
  };
  struct Entry {
    IUnknown* object = nullptr;
    // Only kResource entries set this; views and states leave it null.
    ID3D11Resource* resource = nullptr;  // the same object, when it is a resource
    Kind kind = Kind::kNone;
  };

  GpuId keep(Kind kind, IUnknown* object, ID3D11Resource* resource = nullptr) {
    // Example: after ids 1 to 3 are kept and 2 is released, the next keep returns 2.
    if (!free_.empty()) {
      const GpuId id = free_.back();
      free_.pop_back();
      objects_[id - 1] = {object, resource, kind};
      return id;
    }
    objects_.push_back({object, resource, kind});
    return static_cast<GpuId>(objects_.size());
  }

  // The object as its interface, or null for none or another kind.
  template <typename T>
  T* as(GpuId id, Kind kind) const {
    // The kind check keeps the cast from treating an object as the wrong interface.
    if (id == kNoGpuObject || id > objects_.size() || objects_[id - 1].kind != kind) return nullptr;
    return static_cast<T*>(objects_[id - 1].object);
  }

  // Any resource is returned, buffer or texture; the callers below narrow it by dimension.
  ID3D11Resource* resourceOf(GpuId id) const {
    return id == kNoGpuObject || id > objects_.size() ? nullptr : objects_[id - 1].resource;
  }
  ID3D11Buffer* bufferOf(GpuId id) const {
    ID3D11Resource* resource = resourceOf(id);
    D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    if (resource != nullptr) resource->GetType(&dimension);
    return dimension == D3D11_RESOURCE_DIMENSION_BUFFER ? static_cast<ID3D11Buffer*>(resource) : nullptr;
  }
  ID3D11Texture2D* textureOf(GpuId id) const {
    ID3D11Resource* resource = resourceOf(id);
    D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    if (resource != nullptr) resource->GetType(&dimension);
    return dimension == D3D11_RESOURCE_DIMENSION_TEXTURE2D ? static_cast<ID3D11Texture2D*>(resource) : nullptr;
  }
  // Either query kind is accepted, so endQuery works for both.
  ID3D11Query* queryOf(GpuId id) const {
    if (auto* query = as<ID3D11Query>(id, Kind::kTimestamp)) return query;
    return as<ID3D11Query>(id, Kind::kDisjoint);
  }
  static bool fits(ID3D11Buffer* buffer, u64 offset, u64 bytes) {
    D3D11_BUFFER_DESC desc{};
    buffer->GetDesc(&desc);
    // The offset is checked first so the subtraction cannot wrap: width 256, offset 200 and 64
    // bytes fail because 64 exceeds 56.
    return offset <= desc.ByteWidth && bytes <= desc.ByteWidth - offset;
  }

  ID3D11Device* device_ = nullptr;
  ID3D11DeviceContext* context_ = nullptr;
  // Indexed by id minus one; released entries stay in place as empty slots.
  std::vector<Entry> objects_;
  std::vector<GpuId> free_;
};

}  // namespace

// The device starts empty; createDevice must succeed before any other call.
std::unique_ptr<GpuDevice> makeGpuDevice() { return std::make_unique<D3d11Device>(); }

}  // namespace platform
