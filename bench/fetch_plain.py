#!/usr/bin/env python3
"""The yardstick for brimlook-scan fetch: a plain Python script that does the
same work (the four price files downloaded at once, merged into the store's
records, both indexes built, the cache file written) with the standard
library.

    fetch_plain.py BASE_URL CACHE_FILE
"""
import concurrent.futures
import json
import sys
import time
import urllib.request


def get(url):
    req = urllib.request.Request(url, headers={"User-Agent": "plain/1"})
    with urllib.request.urlopen(req, timeout=60) as r:
        return json.loads(r.read())


def main():
    base, cache = sys.argv[1].rstrip("/"), sys.argv[2]
    names = ["items", "items_en", "traders", "traders_en"]
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        items, loc, traders, tloc = pool.map(get, [f"{base}/regular/{n}" for n in names])
    il, tl = loc["data"], tloc["data"]
    flea = il.get("FleaMarket", "Flea Market")

    def vendor(tid):
        t = traders["data"].get(tid)
        return tl.get(t["name"], t["name"]) if t else tid

    by_name, by_id = {}, {}
    for it in items["data"]["items"].values():
        last, avg = it.get("lastLowPrice"), it.get("avg24hPrice")
        no_flea = "noFlea" in (it.get("types") or [])
        sell = []
        if isinstance(last, (int, float)) and last > 0 and not no_flea:
            sell.append({"vendor": {"name": flea}, "price": last, "currency": "RUB", "priceRUB": last})
        sell += [{"vendor": {"name": vendor(o["trader"])}, "price": o["price"], "currency": o["currency"],
                  "priceRUB": o["priceRUB"]} for o in it.get("sellToTrader") or []]
        b = avg if avg is not None else last
        buy = []
        if isinstance(b, (int, float)) and b > 0 and not no_flea:
            buy.append({"vendor": {"name": flea}, "price": b, "currency": "RUB", "priceRUB": b})
        buy += [{"vendor": {"name": vendor(o["trader"])}, "price": o["price"], "currency": o["currency"],
                 "priceRUB": o["priceRUB"]} for o in it.get("buyFromTrader") or []]
        rec = {"id": it["id"], "name": il.get(it["name"], it["name"]),
               "shortName": il.get(it.get("shortName"), it.get("shortName")), "basePrice": it.get("basePrice"),
               "avg24hPrice": avg, "lastLowPrice": last, "updated": it.get("updated"),
               "width": it.get("width"), "height": it.get("height"), "sellFor": sell, "buyFor": buy}
        by_id[rec["id"]] = rec
        name, short = rec["name"].lower(), (rec["shortName"] or "").lower()
        by_name[name] = rec
        if short and short != name:
            by_name[short] = rec
    with open(cache, "w", encoding="utf-8") as f:
        json.dump({"items_by_name": by_name, "items_by_id": by_id, "last_update": time.time()}, f, indent=2,
                  ensure_ascii=False)
    print(f"{len(by_id)} items")


main()
