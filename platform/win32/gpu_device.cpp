// The graphics device on Direct3D 11: each call of the renderer becomes the
// matching Direct3D call; every object is held by its id until released.
#include "platform/gpu_device.h"

#include <d3d11.h>
#include <d3d11_3.h>
#include <d3dcompiler.h>
#include <dxgi1_2.h>

#include <cstdlib>
#include <vector>

namespace platform {
namespace {

// Asks for the debug layer's reports (it must be installed).
constexpr const char* kDebugVariable = "VELMIRE_GPU_DEBUG";

template <typename T>
void releaseCom(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

DXGI_FORMAT dxgiFormat(GpuFormat format) {
  switch (format) {
    case GpuFormat::kR8Unorm: return DXGI_FORMAT_R8_UNORM;
    case GpuFormat::kR8G8B8A8Unorm: return DXGI_FORMAT_R8G8B8A8_UNORM;
    case GpuFormat::kR32Typeless: return DXGI_FORMAT_R32_TYPELESS;
  }
  return DXGI_FORMAT_UNKNOWN;
}

UINT bindFlags(u32 bind) {
  UINT flags = 0;
  if (bind & kGpuBindVertex) flags |= D3D11_BIND_VERTEX_BUFFER;
  if (bind & kGpuBindConstant) flags |= D3D11_BIND_CONSTANT_BUFFER;
  if (bind & kGpuBindShaderResource) flags |= D3D11_BIND_SHADER_RESOURCE;
  if (bind & kGpuBindUnordered) flags |= D3D11_BIND_UNORDERED_ACCESS;
  if (bind & kGpuBindRenderTarget) flags |= D3D11_BIND_RENDER_TARGET;
  return flags;
}

D3D11_TEXTURE_ADDRESS_MODE addressMode(GpuAddress address) {
  return address == GpuAddress::kWrap ? D3D11_TEXTURE_ADDRESS_WRAP : D3D11_TEXTURE_ADDRESS_CLAMP;
}

class D3d11Device final : public GpuDevice {
public:
  ~D3d11Device() override {
    for (Entry& entry : objects_) releaseCom(entry.object);
    releaseDevice();
  }

  bool createDevice() override {
    releaseDevice();
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    const UINT flags = std::getenv(kDebugVariable) != nullptr ? D3D11_CREATE_DEVICE_DEBUG : 0;
    return SUCCEEDED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, flags, levels,
                                       static_cast<UINT>(std::size(levels)), D3D11_SDK_VERSION, &device_, nullptr,
                                       &context_));
  }
  void releaseDevice() override {
    releaseCom(context_);
    releaseCom(device_);
  }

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
    if (d.bytes > UINT32_MAX) return kNoGpuObject;
    D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = static_cast<UINT>(d.bytes);
    desc.BindFlags = bindFlags(d.bind);
    desc.StructureByteStride = d.stride;
    switch (d.usage) {
      case GpuUsage::kDefault: desc.Usage = D3D11_USAGE_DEFAULT; break;
      case GpuUsage::kImmutable: desc.Usage = D3D11_USAGE_IMMUTABLE; break;
      case GpuUsage::kDynamic:
        desc.Usage = D3D11_USAGE_DYNAMIC;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        break;
    }
    if (d.misc & kGpuMiscRaw) desc.MiscFlags |= D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS;
    if (d.misc & kGpuMiscStructured) desc.MiscFlags |= D3D11_RESOURCE_MISC_BUFFER_STRUCTURED;
    // Default buffers start zero-filled.
    std::vector<u8> zeros;
    const void* initial = d.initial;
    if (initial == nullptr && d.usage == GpuUsage::kDefault) {
      zeros.assign(d.bytes, 0);
      initial = zeros.data();
    }
    const D3D11_SUBRESOURCE_DATA data{initial, 0, 0};
    ID3D11Buffer* buffer = nullptr;
    if (FAILED(device_->CreateBuffer(&desc, initial != nullptr ? &data : nullptr, &buffer))) return kNoGpuObject;
    return keep(buffer, buffer);
  }

  GpuId createShaderResourceView(GpuId buffer, const GpuViewDesc& v) override {
    D3D11_SHADER_RESOURCE_VIEW_DESC desc{};
    if (v.kind == GpuViewKind::kRaw) {
      desc.Format = DXGI_FORMAT_R32_TYPELESS;
      desc.ViewDimension = D3D11_SRV_DIMENSION_BUFFEREX;
      desc.BufferEx.NumElements = v.elements;
      desc.BufferEx.Flags = D3D11_BUFFEREX_SRV_FLAG_RAW;
    } else {
      desc.Format = DXGI_FORMAT_UNKNOWN;
      desc.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
      desc.Buffer.NumElements = v.elements;
    }
    ID3D11ShaderResourceView* view = nullptr;
    ID3D11Resource* resource = resourceOf(buffer);
    if (resource == nullptr || FAILED(device_->CreateShaderResourceView(resource, &desc, &view))) return kNoGpuObject;
    return keep(view);
  }

  GpuId createUnorderedView(GpuId buffer, const GpuViewDesc& v) override {
    D3D11_UNORDERED_ACCESS_VIEW_DESC desc{};
    desc.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
    desc.Buffer.NumElements = v.elements;
    if (v.kind == GpuViewKind::kRaw) {
      desc.Format = DXGI_FORMAT_R32_TYPELESS;
      desc.Buffer.Flags = D3D11_BUFFER_UAV_FLAG_RAW;
    } else {
      desc.Format = DXGI_FORMAT_UNKNOWN;
    }
    ID3D11UnorderedAccessView* view = nullptr;
    ID3D11Resource* resource = resourceOf(buffer);
    if (resource == nullptr || FAILED(device_->CreateUnorderedAccessView(resource, &desc, &view))) return kNoGpuObject;
    return keep(view);
  }

  GpuId createTexture(const GpuTextureDesc& d) override {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = d.width;
    desc.Height = d.height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = dxgiFormat(d.format);
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = bindFlags(d.bind);
    ID3D11Texture2D* texture = nullptr;
    if (FAILED(device_->CreateTexture2D(&desc, nullptr, &texture))) return kNoGpuObject;
    return keep(texture, texture);
  }

  GpuId createRenderTargetView(GpuId texture) override {
    ID3D11RenderTargetView* view = nullptr;
    ID3D11Resource* resource = resourceOf(texture);
    if (resource == nullptr || FAILED(device_->CreateRenderTargetView(resource, nullptr, &view))) return kNoGpuObject;
    return keep(view);
  }

  bool compile(std::string_view source, const char* target, std::vector<u8>& code, std::string& message) override {
    ID3DBlob* compiled = nullptr;
    ID3DBlob* errors = nullptr;
    const HRESULT result = D3DCompile(source.data(), source.size(), nullptr, nullptr, nullptr, "main", target,
                                      D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, &compiled, &errors);
    message.clear();
    if (errors != nullptr && errors->GetBufferSize() > 0)
      message.assign(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize());
    while (!message.empty() && (message.back() == '\0' || message.back() == '\n')) message.pop_back();
    releaseCom(errors);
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
    switch (stage) {
      case GpuStage::kVertex: {
        ID3D11VertexShader* shader = nullptr;
        if (FAILED(device_->CreateVertexShader(code.data(), code.size(), nullptr, &shader))) return kNoGpuObject;
        return keep(shader);
      }
      case GpuStage::kPixel: {
        ID3D11PixelShader* shader = nullptr;
        if (FAILED(device_->CreatePixelShader(code.data(), code.size(), nullptr, &shader))) return kNoGpuObject;
        return keep(shader);
      }
      case GpuStage::kCompute: {
        ID3D11ComputeShader* shader = nullptr;
        if (FAILED(device_->CreateComputeShader(code.data(), code.size(), nullptr, &shader))) return kNoGpuObject;
        return keep(shader);
      }
    }
    return kNoGpuObject;
  }

  GpuId createInputLayout(std::span<const GpuVertexElement> elements, std::span<const u8> vertexCode) override {
    std::vector<D3D11_INPUT_ELEMENT_DESC> descs;
    for (const GpuVertexElement& e : elements) {
      static constexpr DXGI_FORMAT kFloats[] = {DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32G32_FLOAT,
                                                DXGI_FORMAT_R32G32B32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT};
      if (e.components < 1 || e.components > 4) return kNoGpuObject;
      const DXGI_FORMAT format =
          e.type == GpuVertexElement::Type::kUint ? DXGI_FORMAT_R32_UINT : kFloats[e.components - 1];
      descs.push_back({e.semantic, 0, format, 0, e.offset, D3D11_INPUT_PER_VERTEX_DATA, 0});
    }
    ID3D11InputLayout* layout = nullptr;
    if (FAILED(device_->CreateInputLayout(descs.data(), static_cast<UINT>(descs.size()), vertexCode.data(),
                                          vertexCode.size(), &layout)))
      return kNoGpuObject;
    return keep(layout);
  }

  GpuId createBlendState(GpuBlendKind kind) override {
    D3D11_BLEND_DESC desc{};
    D3D11_RENDER_TARGET_BLEND_DESC& target = desc.RenderTarget[0];
    if (kind == GpuBlendKind::kOverlay) {
      target.BlendEnable = TRUE;
      target.SrcBlend = D3D11_BLEND_SRC_ALPHA;
      target.DestBlend = D3D11_BLEND_INV_SRC_ALPHA;
      target.BlendOp = D3D11_BLEND_OP_ADD;
      target.SrcBlendAlpha = D3D11_BLEND_ONE;
      target.DestBlendAlpha = D3D11_BLEND_ZERO;
      target.BlendOpAlpha = D3D11_BLEND_OP_ADD;
      target.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    } else {
      target.SrcBlend = target.SrcBlendAlpha = D3D11_BLEND_ONE;
      target.DestBlend = target.DestBlendAlpha = D3D11_BLEND_ZERO;
      target.BlendOp = target.BlendOpAlpha = D3D11_BLEND_OP_ADD;
      target.RenderTargetWriteMask = 0;
    }
    ID3D11BlendState* state = nullptr;
    if (FAILED(device_->CreateBlendState(&desc, &state))) return kNoGpuObject;
    return keep(state);
  }

  GpuId createRasterizerState(bool scissor) override {
    D3D11_RASTERIZER_DESC desc{};
    desc.FillMode = D3D11_FILL_SOLID;
    desc.CullMode = D3D11_CULL_NONE;
    desc.DepthClipEnable = FALSE;
    desc.ScissorEnable = scissor ? TRUE : FALSE;
    desc.MultisampleEnable = FALSE;
    ID3D11RasterizerState* state = nullptr;
    if (FAILED(device_->CreateRasterizerState(&desc, &state))) return kNoGpuObject;
    return keep(state);
  }

  GpuId createDepthStencilState() override {
    D3D11_DEPTH_STENCIL_DESC desc{};
    desc.DepthEnable = FALSE;
    desc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ZERO;
    desc.DepthFunc = D3D11_COMPARISON_ALWAYS;
    desc.StencilEnable = FALSE;
    ID3D11DepthStencilState* state = nullptr;
    if (FAILED(device_->CreateDepthStencilState(&desc, &state))) return kNoGpuObject;
    return keep(state);
  }

  GpuId createSampler(const GpuSamplerDesc& d) override {
    D3D11_SAMPLER_DESC desc{};
    desc.Filter = d.filter == GpuFilter::kPoint ? D3D11_FILTER_MIN_MAG_MIP_POINT : D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    desc.AddressU = addressMode(d.u);
    desc.AddressV = addressMode(d.v);
    desc.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    desc.ComparisonFunc = D3D11_COMPARISON_NEVER;
    desc.MaxLOD = D3D11_FLOAT32_MAX;
    ID3D11SamplerState* state = nullptr;
    if (FAILED(device_->CreateSamplerState(&desc, &state))) return kNoGpuObject;
    return keep(state);
  }

  GpuId createSwapChain(void* window) override {
    const HWND hwnd = static_cast<HWND>(window);
    IDXGIDevice* dxgiDevice = nullptr;
    IDXGIAdapter* adapter = nullptr;
    IDXGIFactory2* factory = nullptr;
    IDXGISwapChain1* swapChain = nullptr;
    if (SUCCEEDED(device_->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(&dxgiDevice))) &&
        SUCCEEDED(dxgiDevice->GetAdapter(&adapter)) &&
        SUCCEEDED(adapter->GetParent(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(&factory)))) {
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
    releaseCom(factory);
    releaseCom(adapter);
    releaseCom(dxgiDevice);
    return swapChain != nullptr ? keep(swapChain) : kNoGpuObject;
  }

  void* map(GpuId buffer, GpuMapMode mode) override {
    ID3D11Resource* resource = resourceOf(buffer);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    const D3D11_MAP type = mode == GpuMapMode::kDiscard ? D3D11_MAP_WRITE_DISCARD : D3D11_MAP_WRITE_NO_OVERWRITE;
    if (resource == nullptr || FAILED(context_->Map(resource, 0, type, 0, &mapped))) return nullptr;
    return mapped.pData;
  }

  void unmap(GpuId buffer) override {
    if (ID3D11Resource* resource = resourceOf(buffer)) context_->Unmap(resource, 0);
  }

  void release(GpuId object) override {
    if (object == kNoGpuObject || object > objects_.size()) return;
    Entry& entry = objects_[object - 1];
    releaseCom(entry.object);
    entry.resource = nullptr;
    free_.push_back(object);
  }

private:
  struct Entry {
    IUnknown* object = nullptr;
    ID3D11Resource* resource = nullptr;  // the same object, when it is a resource
  };

  GpuId keep(IUnknown* object, ID3D11Resource* resource = nullptr) {
    if (!free_.empty()) {
      const GpuId id = free_.back();
      free_.pop_back();
      objects_[id - 1] = {object, resource};
      return id;
    }
    objects_.push_back({object, resource});
    return static_cast<GpuId>(objects_.size());
  }

  ID3D11Resource* resourceOf(GpuId id) const {
    return id == kNoGpuObject || id > objects_.size() ? nullptr : objects_[id - 1].resource;
  }

  ID3D11Device* device_ = nullptr;
  ID3D11DeviceContext* context_ = nullptr;
  std::vector<Entry> objects_;
  std::vector<GpuId> free_;
};

}  // namespace

std::unique_ptr<GpuDevice> makeGpuDevice() { return std::make_unique<D3d11Device>(); }

}  // namespace platform
