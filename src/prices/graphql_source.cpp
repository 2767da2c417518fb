// The GraphQL request: one POST that answers with every item.
#include <cstring>
#include <stdexcept>
#include <string>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "prices/json_text.h"
#include "prices/price_sources.h"

namespace {

constexpr const char* kFields =
    "{ id name shortName basePrice avg24hPrice lastLowPrice updated "
    "sellFor { vendor { name } price currency priceRUB } "
    "buyFor { vendor { name } price currency priceRUB } } }";

std::string query(GameMode mode) {
    return std::string(mode == GameMode::pve ? "{ items(gameMode: pve) " : "{ items ") + kFields;
}

class GraphqlSource : public PriceSource {
public:
    explicit GraphqlSource(std::string url) : url_(std::move(url)) {}
    std::string name() const override { return "GraphQL API"; }

    FetchResult fetch(const FetchContext& context) override {
        http::Request request;
        request.url = url_;
        request.method = "POST";
        request.headers = {"Content-Type: application/json"};
        request.timeout_seconds = context.timeout_seconds;
        request.accept_compressed = true;
        request.max_body_bytes = kMaxPriceFileBytes;  // counted after decompression
        rapidjson::StringBuffer body;
        rapidjson::Writer<rapidjson::StringBuffer> writer(body);
        writer.StartObject();
        writer.Key("query");
        writer.String(query(context.mode));
        writer.EndObject();
        request.body = body.GetString();
        return list_from_api_answer(context.get(request).body);
    }

private:
    std::string url_;
};

}  // namespace

FetchResult list_from_api_answer(std::string answer) {
    FetchResult result;
    auto snap = std::make_shared<PriceSnapshot>();
    char* text = snap->reserve_text(answer.size());
    std::memcpy(text, answer.data(), answer.size());
    answer = std::string();
    if (const auto r = parse_in_place(snap->doc, text); r.IsError())
        throw std::runtime_error("the answer is not JSON (byte " + std::to_string(r.Offset()) +
                                 "): " + parse_error_reason(r));
    if (!snap->doc.IsObject()) throw std::runtime_error("the answer is not a JSON object");
    const auto data = snap->doc.FindMember("data");
    if (data == snap->doc.MemberEnd()) return result;
    if (!data->value.IsObject()) {
        throw std::runtime_error(data->value.IsNull() ? "\"data\" is null" : "\"data\" is not an object");
    }
    const auto items = data->value.FindMember("items");
    if (items == data->value.MemberEnd()) return result;
    if (!items->value.IsArray()) throw std::runtime_error("\"items\" is not a list");
    snap->index_list(items->value);
    snap->derive_keys();
    result.kind = FetchResult::Kind::list;
    result.count = items->value.Size();
    result.snapshot = std::move(snap);
    return result;
}

std::unique_ptr<PriceSource> make_graphql_source(std::string api_url) {
    return std::make_unique<GraphqlSource>(std::move(api_url));
}
