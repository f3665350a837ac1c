// Merges the decks of a benchmark configuration with pptx-automizer, the npm library, for timing
// beside the merger: every slide of every deck, in order, onto the first deck's design (the
// library's root template, its own slides removed). Dividers are left out: the library has none.
//
//   node bench/peer_automizer.js MODULES_DIR CONFIG.json OUT.pptx
const path = require('path');
const fs = require('fs');

async function main() {
    const [modules, configFile, outFile] = process.argv.slice(2);
    const Automizer = require(path.join(modules, 'pptx-automizer')).default;
    const config = JSON.parse(fs.readFileSync(configFile, 'utf8'));
    const decks = config.items.filter((item) => item.type === 'presentation').sort((a, b) => a.order - b.order);
    const automizer = new Automizer({
        templateDir: path.dirname(decks[0].path),
        outputDir: path.dirname(path.resolve(outFile)),
        removeExistingSlides: true,
        verbosity: 0,
    });
    let pres = automizer.loadRoot(path.basename(decks[0].path));
    decks.forEach((deck, i) => { pres = pres.load(path.basename(deck.path), 'd' + i); });
    decks.forEach((deck, i) => {
        for (let s = 1; s <= deck.slides; ++s) pres.addSlide('d' + i, s);
    });
    const summary = await pres.write(path.basename(outFile));
    if (summary.status !== 'finished') throw new Error('pptx-automizer: ' + JSON.stringify(summary));
    finished = true;
}

// A write that never settles leaves node with nothing to wait for: it would end as if it had succeeded.
let finished = false;
process.on('exit', () => {
    if (!finished && !process.exitCode) {
        console.error('pptx-automizer did not finish writing');
        process.exitCode = 1;
    }
});
main().catch((e) => { console.error(e); process.exit(1); });
