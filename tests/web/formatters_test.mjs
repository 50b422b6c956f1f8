// The C++ library's types drawn as a learner knows them (web/formatters/),
// in the tests' own std programs: a vector as a row of its elements, its
// size and capacity said, a pointer into it ending on its element and its
// heap block not drawn again beside it; a std::array as an array; a
// unique_ptr and a shared_ptr as a pointer; a list, a map and a set as their
// nodes, each a heap block of its value (a map's, its key and value; a
// set's, its key) and its links.
// No part of the library's own (`__begin_`, `__tree_`, empty bases) drawn.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { assertStayedHome, openPage, runToItsEnd } from './browser.mjs';
import { keepShown, lineOf, pictureOf, runTo, sourceOf, step } from './model.mjs';

// No box of the model or the picture is one of the library's own parts.
function assertNoInternals(things, boxes) {
  const internal = (box) => /(^|[.[])(__|std::)|_vptr/.test(box);
  assert.deepEqual(Object.keys(things).filter(internal), [], 'no library part in the model');
  assert.deepEqual(boxes.map(({ box }) => box).filter(internal), [], 'no library part in the picture');
}

describe('Library types through their formatters', () => {
  test('a vector filled and sorted, pointers into it, a std::array', async () => {
    const { page, record } = await openPage('/test-programs/');
    await keepShown(page, 'shapes');
    const text = await sourceOf(page, 'shapes');
    // Each push_back's element shown and marked, the vector's size said.
    let model = await runTo(page, 'shapes', lineOf(text, /^\s*numbers\.push_back/));
    for (const count of [1, 2, 3]) {
      model = await step(page, 'shapes');
      const vector = model.things.numbers;
      assert.equal(vector.count, count, `after push ${count}: its size`);
      const pushed = model.things[`numbers[${count - 1}]`];
      assert.ok(pushed, `after push ${count}: the element pushed shown (${vector.inside})`);
      assert.ok(pushed.fresh || pushed.changed, `after push ${count}: the element pushed marked`);
      // Those it had keep their boxes unmarked, wherever the vector moved them as it grew.
      const marked = vector.inside.filter((box) => box !== `numbers[${count - 1}]` && (model.things[box]?.fresh || model.things[box]?.changed));
      assert.deepEqual(marked, [], `after push ${count}: only the element pushed is marked`);
      while (model.line !== lineOf(text, /^\s*numbers\.push_back/)) model = await step(page, 'shapes');
    }
    const { things, folds } = await runTo(page, 'shapes', lineOf(text, /^\s*std::string line;/));
    const { numbers } = things;
    assert.equal(numbers.type, 'std::vector<int>', 'named as the source names it');
    assert.deepEqual(numbers.inside, [0, 1, 2, 3, 4].map((index) => `numbers[${index}]`), 'a row of its five elements');
    assert.deepEqual(numbers.inside.map((box) => things[box].value), ['1', '4', '5', '7', '8'], 'sorted');
    assert.deepEqual([numbers.count, numbers.capacity], [5, 8]);
    assert.equal(numbers.value, 'size 5, capacity 8: [1, 4, 5, 7, 8]', 'its size and capacity said');
    for (const [pointer, index] of [['smallest', 0], ['third', 2]]) {
      assert.equal(things[pointer].target, `numbers[${index}]`, `${pointer} ends on its element`);
      assert.equal(things[pointer].says, `points to element ${index} of numbers`);
    }
    assert.deepEqual(Object.values(things).filter((thing) => thing.group === 'heap').map((thing) => thing.held), ['Circle'],
      'the vector\'s block is not drawn beside it');
    // A vector of 40, folded as an array is: its first few, the one pointed at, its last.
    assert.deepEqual(things.squares.inside, ['squares[0]', 'squares[1]', 'squares[2]', '[3…19]', 'squares[20]', '[21…38]',
      'squares[39]']);
    assert.deepEqual([things.middle.target, things['squares[20]'].value, things['squares[39]'].value], ['squares[20]', '400', '1521']);
    assert.ok(folds.includes('[3…19] 17 elements not shown'), `the panel's folds: ${folds}`);
    // A std::array: its elements.
    assert.equal(things.sides.type, 'std::array<int, 4>');
    assert.deepEqual(things.sides.inside.map((box) => things[box].value), ['3', '4', '5', '6']);
    const picture = await pictureOf(page, 'shapes');
    for (const arrow of ['smallest -> numbers[0]', 'third -> numbers[2]']) {
      assert.ok(picture.arrows.includes(arrow), `the arrow ${arrow}: ${picture.arrows}`);
    }
    assert.ok(picture.boxes.some(({ box }) => box === 'numbers[4]'), 'the picture draws the vector\'s cells');
    assert.match(picture.boxes.find(({ box }) => box === 'numbers').text, /size 5, capacity 8/, 'the picture says its size');
    assertNoInternals(things, picture.boxes);
    await runToItsEnd(page, 'shapes');
    assertStayedHome(record);
    await page.close();
  });

  test('a map and a list as their nodes, a unique_ptr and a shared_ptr as pointers', async () => {
    const { page, record } = await openPage('/test-programs/');
    await keepShown(page, 'containers');
    const text = await sourceOf(page, 'containers');
    const { things } = await runTo(page, 'containers', lineOf(text, /^\s*std::string line;/));
    // The map: its size and root; each node its key, its value and its links, a search tree's order.
    assert.equal(things.ages.type, 'std::map<std::string, int>');
    assert.deepEqual(things.ages.inside, ['ages.size', 'ages.root']);
    assert.equal(things['ages.size'].value, '3');
    const node = (pointer) => {
      const box = things[pointer].target;
      assert.match(box ?? '', /^heap\d+$/, `${pointer} points to a node: ${things[pointer].says}`);
      assert.deepEqual(things[box].inside, ['key', 'value', 'left', 'right', 'parent'].map((member) => `${box}.${member}`));
      return box;
    };
    const root = node('ages.root');
    const tree = { [root]: ['"Ben"', '31'], [node(`${root}.left`)]: ['"Ana"', '27'], [node(`${root}.right`)]: ['"Cy"', '45'] };
    for (const [box, [key, value]] of Object.entries(tree)) {
      assert.deepEqual([things[`${box}.key`].value, things[`${box}.value`].value], [key, value], `${box}'s key and value`);
      assert.equal(things[box].held, 'node of std::map<std::string, int>');
    }
    assert.equal(things[`${root}.parent`].target, 'ages', 'the root\'s parent is the map itself');
    // A set: its nodes, each its key and links.
    assert.deepEqual(things.seen.inside, ['seen.size', 'seen.root']);
    const top = things['seen.root'].target;
    assert.deepEqual(things[top]?.inside, ['key', 'left', 'right', 'parent'].map((member) => `${top}.${member}`));
    assert.deepEqual(['', '.left', '.right'].map((link) => things[`${(link ? things[`${top}${link}`].target : top)}.key`]?.value),
      ['2', '1', '3'], 'the set\'s keys, a search tree\'s order');
    assert.equal(things[`${things[`${root}.left`].target}.left`].target, 'null', 'a leaf has no children');
    // The list: first to last through each node's next, back to the list at its end.
    assert.deepEqual(things.queue.inside, ['queue.size', 'queue.first', 'queue.last']);
    const values = [];
    let at = things['queue.first'].target;
    while (at !== 'queue' && values.length < 5) {
      assert.match(at ?? '', /^heap\d+$/, 'a list node');
      assert.deepEqual(things[at].inside, ['value', 'next', 'prev'].map((member) => `${at}.${member}`));
      values.push(things[`${at}.value`].value);
      at = things[`${at}.next`].target;
    }
    assert.deepEqual(values, ['5', '10', '20'], 'the list\'s values in order');
    assert.equal(things[`${things['queue.last'].target}.value`]?.value, '20', 'its last node');
    // Owning pointers: a pointer each, to the value they own.
    assert.equal(things.owned.type, 'std::unique_ptr<int>');
    assert.match(things.owned.target ?? '', /^heap\d+$/, `owned points to its block: ${things.owned.says}`);
    assert.equal(things[things.owned.target].value, '7');
    assert.equal(things.shared.target, things.again.target, 'two shared pointers to one value');
    assert.equal(things[things.shared.target].value, '8', 'the shared value');
    assert.equal(things[things.shared.target.replace(/\.value$/, '')]?.held, 'value shared by std::shared_ptr<int>',
      `the block the owners share holds the value: ${things.shared.says}`);
    const picture = await pictureOf(page, 'containers');
    for (const arrow of [`ages.root -> ${root}`, `owned -> ${things.owned.target}`, `queue.first -> ${things['queue.first'].target}`]) {
      assert.ok(picture.arrows.includes(arrow), `the arrow ${arrow}: ${picture.arrows}`);
    }
    assertNoInternals(things, picture.boxes);
    await runToItsEnd(page, 'containers');
    assertStayedHome(record);
    await page.close();
  });
});
