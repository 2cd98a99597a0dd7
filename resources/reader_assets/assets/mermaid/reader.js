// The text reader page: toolbar, search, zoom, source/rendered switch,
// diagrams, and the bridge "reader" to the host (one message per request).
(function () {
  'use strict';
  var config = window.readerConfig || {};
  var labels = config.labels || {};
  var body = document.body;
  var article = document.getElementById('document');
  var source = article.querySelector('.source-screen');
  var rendered = article.querySelector('.document-rendered');
  var isMarkdown = !!document.querySelector('[data-action="source"]');
  var search = document.querySelector('.reader-search');
  var normal = document.querySelector('.reader-normal');
  var input = search.querySelector('input');
  var clear = search.querySelector('.reader-clear');
  var count = search.querySelector('output');
  var zoomLevel = document.querySelector('.zoom-level');
  var printButton = document.querySelector('[data-action="print"]');

  function post(args) {
    console.log('korv-reader:' + JSON.stringify(args));
  }

  // ---- source and rendered forms
  var showingSource = false;
  function showForm(sourceForm) {
    showingSource = sourceForm && isMarkdown;
    source.hidden = !showingSource;
    rendered.hidden = showingSource;
    var button = document.querySelector('[data-action="source"]');
    if (button) {
      var key = showingSource ? 'rendered' : 'source';
      var icon = button.querySelector('.reader-icon');
      icon.textContent = showingSource ? config.renderedIcon : config.sourceIcon;
      setLabel(button, labels[key] || key);
      button.dataset.labelKey = key;
    }
    runSearch();
  }

  function setLabel(button, text) {
    button.setAttribute('aria-label', text);
    button.setAttribute('title', text);
    var menuLabel = button.querySelector('.action-label');
    if (menuLabel) menuLabel.textContent = text;
  }

  // ---- zoom
  var zoomSteps = [50, 67, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300];
  var zoomIndex = 4;
  function applyZoom() {
    var level = zoomSteps[zoomIndex];
    article.style.fontSize = (level / 100) + 'rem';
    zoomLevel.textContent = level + '%';
  }

  // ---- search
  var hits = [];
  var active = -1;
  function clearHits() {
    var marks = article.querySelectorAll('mark.reader-hit');
    for (var i = 0; i < marks.length; i++) {
      var mark = marks[i];
      var parent = mark.parentNode;
      parent.replaceChild(document.createTextNode(mark.textContent), mark);
      parent.normalize();
    }
    hits = [];
    active = -1;
  }
  function runSearch() {
    clearHits();
    var query = search.hidden ? '' : input.value;
    clear.hidden = query.length === 0;
    if (query.length > 0) {
      var root = showingSource ? source : rendered;
      var needle = query.toLowerCase();
      var walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT, null);
      var nodes = [];
      while (walker.nextNode()) nodes.push(walker.currentNode);
      nodes.forEach(function (node) {
        var text = node.nodeValue;
        var lower = text.toLowerCase();
        var at = lower.indexOf(needle);
        if (at < 0) return;
        var fragment = document.createDocumentFragment();
        var from = 0;
        while (at >= 0) {
          fragment.appendChild(document.createTextNode(text.slice(from, at)));
          var mark = document.createElement('mark');
          mark.className = 'reader-hit';
          mark.textContent = text.slice(at, at + needle.length);
          fragment.appendChild(mark);
          hits.push(mark);
          from = at + needle.length;
          at = lower.indexOf(needle, from);
        }
        fragment.appendChild(document.createTextNode(text.slice(from)));
        node.parentNode.replaceChild(fragment, node);
      });
    }
    count.textContent = String(hits.length);
    if (hits.length > 0) moveTo(0);
  }
  function moveTo(index) {
    if (hits.length === 0) return;
    if (active >= 0 && hits[active]) hits[active].classList.remove('active');
    active = (index + hits.length) % hits.length;
    hits[active].classList.add('active');
    hits[active].scrollIntoView({block: 'center'});
    count.textContent = (active + 1) + '/' + hits.length;
  }
  function openSearch() {
    search.hidden = false;
    normal.hidden = true;
    input.focus();
    runSearch();
  }
  function closeSearch() {
    search.hidden = true;
    normal.hidden = false;
    runSearch();
  }

  // ---- diagrams
  function drawDiagrams() {
    var sources = Array.prototype.slice.call(rendered.querySelectorAll('.mermaid-source'));
    if (sources.length === 0) return Promise.resolve();
    if (!window.mermaid) {
      // Without the diagram library the fence stays a code block.
      sources.forEach(function (span) { span.parentNode.classList.add('diagram-fence'); });
      return Promise.resolve();
    }
    window.mermaid.initialize({startOnLoad: false, securityLevel: 'strict',
                               theme: config.dark ? 'dark' : 'default'});
    var jobs = sources.map(function (span, index) {
      var pre = span.parentNode;
      return Promise.resolve()
        .then(function () { return window.mermaid.render('reader-diagram-' + index, span.textContent); })
        .then(function (result) {
          var figure = document.createElement('figure');
          figure.className = 'diagram';
          figure.innerHTML = typeof result === 'string' ? result : result.svg;
          pre.parentNode.replaceChild(figure, pre);
        })
        .catch(function () {
          var note = document.createElement('p');
          note.className = 'diagram-failed';
          note.textContent = config.diagramFailure || '';
          pre.parentNode.insertBefore(note, pre);
        });
    });
    return Promise.all(jobs);
  }

  // ---- toolbar
  var more = document.querySelector('[data-action="more"]');
  var actions = {
    back: function () { post(['back']); },
    find: openSearch,
    zoomOut: function () { zoomIndex = Math.max(0, zoomIndex - 1); applyZoom(); },
    zoomReset: function () { zoomIndex = 4; applyZoom(); },
    zoomIn: function () { zoomIndex = Math.min(zoomSteps.length - 1, zoomIndex + 1); applyZoom(); },
    source: function () { showForm(!showingSource); },
    print: function () { post(['print']); },
    send: function () { post(['send']); },
    more: function () { body.classList.toggle('menu-open'); },
    clear: function () { input.value = ''; runSearch(); input.focus(); },
    previous: function () { moveTo(active - 1); },
    next: function () { moveTo(active + 1); },
    closeSearch: closeSearch
  };
  document.addEventListener('click', function (event) {
    var link = event.target.closest('a');
    if (link) {
      event.preventDefault();
      var href = link.getAttribute('href');
      if (href) post(['link', href]);
      return;
    }
    var button = event.target.closest('button[data-action]');
    if (!button || button.disabled) {
      if (!event.target.closest('.reader-more')) body.classList.remove('menu-open');
      return;
    }
    var action = actions[button.dataset.action];
    if (button.dataset.action !== 'more') body.classList.remove('menu-open');
    if (action) action();
  });
  input.addEventListener('input', runSearch);
  input.addEventListener('keydown', function (event) {
    if (event.key === 'Enter') moveTo(event.shiftKey ? active - 1 : active + 1);
  });
  document.addEventListener('keydown', function (event) {
    if ((event.ctrlKey || event.metaKey) && event.key === 'f') { event.preventDefault(); openSearch(); }
    else if (event.key === 'Escape' && !search.hidden) { event.preventDefault(); closeSearch(); }
  });

  window.readerUpdateLabels = function (next) {
    labels = next || {};
    var buttons = document.querySelectorAll('button[data-action]');
    var keys = {back: 'back', find: 'find', zoomOut: 'zoom_out', zoomIn: 'zoom_in', print: 'print', send: 'send',
                more: 'more', clear: 'clear', previous: 'previous', next: 'next', closeSearch: 'close'};
    for (var i = 0; i < buttons.length; i++) {
      var button = buttons[i];
      var key = button.dataset.action === 'source' ? (button.dataset.labelKey || 'source') : keys[button.dataset.action];
      if (key && labels[key]) setLabel(button, labels[key]);
    }
    if (labels.find) { input.setAttribute('aria-label', labels.find); input.setAttribute('placeholder', labels.find); }
    config.diagramFailure = labels.diagram_failed || config.diagramFailure;
  };

  // Task items carry their box as text: no bullet beside it.
  Array.prototype.forEach.call(rendered.querySelectorAll('li'), function (li) {
    var first = li.textContent.charAt(0);
    if (first === '\u2611' || first === '\u2610') li.classList.add('task-item');
  });
  showForm(false);
  applyZoom();
  window.readerReady = drawDiagrams().then(function () {
    printButton.disabled = false;
    body.classList.add('reader-ready');
    return true;
  });
})();
